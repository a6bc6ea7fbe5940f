// Time to load a packed skin of about 3 MiB holding 40 pictures as the launcher's windows do it:
// both windows made, the block deciphered, inflated and read into controls, the backdrop drawn.
// On whichever platform runs it (the Windows build under Wine makes real windows and decodes the
// pictures). Measured in the same process: the floor (deciphering, inflating and decoding each
// picture once, what no load can avoid) and inflating the same data alone.
//   skin_load_timing [runs]
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "platform/event_loop.h"
#include "platform/widgets.h"
#include "skin/skin_block.h"
#include "skin/skin_stream.h"
#include "ui/main_form.h"
#include "ui/splash_form.h"

namespace {

using namespace orlo;
using namespace orlo::skin;
using namespace orlo::ui;
using Clock = std::chrono::steady_clock;

void Chunk(Bytes& png, const char* type, const Bytes& data) {
    for (int s = 24; s >= 0; s -= 8) png.push_back(static_cast<std::uint8_t>(data.size() >> s));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    const uLong crc = crc32(0, body.data(), static_cast<uInt>(body.size()));
    for (int s = 24; s >= 0; s -= 8) png.push_back(static_cast<std::uint8_t>(crc >> s));
}

// An RGBA picture of noise: it barely compresses, like the photographs skins carry.
Bytes NoisePng(int width, int height, std::mt19937& random) {
    Bytes raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        for (int x = 0; x < width * 4; ++x) raw.push_back(static_cast<std::uint8_t>(random()));
    }
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes idat(size);
    compress(idat.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
    idat.resize(size);
    Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes ihdr;
    for (int v : {width, height})
        for (int s = 24; s >= 0; s -= 8) ihdr.push_back(static_cast<std::uint8_t>(v >> s));
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    Chunk(png, "IHDR", ihdr);
    Chunk(png, "IDAT", idat);
    Chunk(png, "IEND", {});
    return png;
}

// The skin and, for the floor, the image files its pictures hold.
SkinObject BigSkin(std::vector<Bytes>& pngs) {
    std::mt19937 random(7);
    SkinObject root{.class_name = "TuForm", .name = "MainForm"};
    root.properties.push_back({"ClientWidth", {.tag = ValueTag::Int16, .integer = 867}});
    for (int i = 0; i < 40; ++i) {
        SkinObject image{.class_name = "TuImage", .name = "Image" + std::to_string(i)};
        Bytes picture = {9, 'T', 'P', 'n', 'g', 'I', 'm', 'a', 'g', 'e'};
        const Bytes png = NoisePng(168, 120, random);
        picture.insert(picture.end(), png.begin(), png.end());
        pngs.push_back(png);
        image.properties = {{"Left", {.tag = ValueTag::Int16, .integer = (i % 8) * 100}},
                            {"Top", {.tag = ValueTag::Int16, .integer = (i / 8) * 90}},
                            {"Width", {.tag = ValueTag::Int16, .integer = 168}},
                            {"Height", {.tag = ValueTag::Int16, .integer = 120}},
                            {"Picture.Data", {.tag = ValueTag::Binary, .binary = picture}}};
        root.children.push_back(std::move(image));
    }
    for (const char* kind : {"TuStartBtton", "TuCloseButton", "TuInfLable", "TuTreeView", "TuIDEdit", "TuPWEdit"})
        root.children.push_back({.class_name = kind, .name = std::string(kind) + "1"});
    return root;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    std::vector<Bytes> pngs;
    const Bytes stream = WriteComponentStream(BigSkin(pngs));
    const Bytes block = *EncodeSkinBlock(stream);
    // The same stream under zlib alone, for the reference.
    uLongf packed_size = compressBound(static_cast<uLong>(stream.size()));
    Bytes packed(packed_size);
    compress(packed.data(), &packed_size, stream.data(), static_cast<uLong>(stream.size()));
    packed.resize(packed_size);

    std::vector<double> whole, reference, floor, decode, rest;
    int drawn_by_backdrop = 0;
    for (int i = 0; i < runs; ++i) {
        {
            auto t0 = Clock::now();
            TSplashForm splash("bench");
            TMainForm form("bench");
            form.Splash = &splash;
            splash.MainForm = &form;
            LoadFromSkinData(form, block);
            whole.push_back(Ms(Clock::now() - t0));
            if (form.ComponentCount() != 46) return 1;
            drawn_by_backdrop = 0;
            for (int c = 0; c < form.ComponentCount(); ++c)
                if (auto* image = dynamic_cast<TuImage*>(form.Control(c)); image && image->Tag == 9999)
                    ++drawn_by_backdrop;
        }
        {
            auto t0 = Clock::now();
            auto decoded = DecodeSkinBlock(block);
            if (!decoded) return 1;
            auto t_pictures = Clock::now();
            // Kept, as the load keeps them; let go after the clock stops.
            std::vector<std::shared_ptr<const platform::Picture>> pictures;
            for (const Bytes& png : pngs) {
                pictures.push_back(platform::DecodePicture(png));
                if (!pictures.back()) return 1;
            }
            floor.push_back(Ms(Clock::now() - t0));
            decode.push_back(Ms(t_pictures - t0));
            rest.push_back(whole.back() - decode.back());
        }
        auto t0 = Clock::now();
        Bytes plain(stream.size());
        uLongf size = static_cast<uLongf>(plain.size());
        uncompress(plain.data(), &size, packed.data(), static_cast<uLong>(packed.size()));
        reference.push_back(Ms(Clock::now() - t0));
    }
    auto median = [](std::vector<double>& v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double w = median(whole), f = median(floor), r = median(reference);
    std::printf("skin block %.2f MiB, stream %.2f MiB, 40 pictures, %d runs\n", block.size() / 1048576.0,
                stream.size() / 1048576.0, runs);
    // Without a 32-bit display the backdrop draws nothing and the figure leaves its cost out.
    if (!g_Display32() || drawn_by_backdrop != 40)
        std::printf("warning: the backdrop did not draw the pictures (32-bit display: %s, pictures: %d)\n",
                    g_Display32() ? "yes" : "no", drawn_by_backdrop);
    std::printf("decipher+inflate+read+bind+backdrop median %8.2f ms (both windows made)\n", w);
    std::printf("  of which decipher+inflate median %8.2f ms, windows, read into controls, backdrop %8.2f ms\n",
                median(decode), median(rest));
    std::printf("floor: decipher+inflate+decode-once median %.2f ms   x%.2f of floor\n", f, w / f);
    std::printf("reference: inflate alone    median %8.2f ms   x%.2f of reference\n", r, w / r);
    return 0;
}
