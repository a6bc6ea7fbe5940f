/*
 * Wraps GDI and GDI+ drawing for the windows. DibCanvas owns a 32-bit top-down DIB section
 * selected into a memory DC, and it can show those same pixels to GDI+ as a premultiplied bitmap.
 * BufferedPaint builds one canvas over the client area during WM_PAINT and copies it to the window
 * when it is destroyed. CanvasGraphics draws into a 32-bit DIB's pixels through a bitmap, and
 * otherwise draws on the DC itself. GdiplusPicture::Load starts GDI+ through EnsureGdiplus,
 * decodes image bytes from a memory stream and records frame delays; for a still raster it also
 * keeps a premultiplied DIB that Blend draws with plain GDI.
 */
#include "platform/win32/gdiplus_win32.h"

#include <shlwapi.h>

#include <climits>

#include "platform/widgets.h"

namespace orlo::platform::win32 {

DibCanvas::DibCanvas(HDC compatible_with, int width, int height)
    : dc_(compatible_with), width_(width), height_(height) {
    // A missing DC or a non-positive size leaves bits_ null, so the canvas tests false and
    // AlphaSurface returns null.
    if (!dc_ || width <= 0 || height <= 0) return;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down, like GDI+'s bitmaps
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_ = UniqueBitmap(CreateDIBSection(compatible_with, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap_ || !bits) return;
    // The previous bitmap is kept so the destructor can select it back, taking bitmap_ out of the
    // DC before bitmap_ is deleted.
    old_ = SelectObject(dc_.get(), bitmap_.get());
    bits_ = bits;
}

DibCanvas::~DibCanvas() {
    // The GDI+ bitmap wraps bitmap_'s pixels, so it has to go before them.
    surface_.reset();
    if (old_) SelectObject(dc_.get(), old_);
}

Gdiplus::Bitmap* DibCanvas::AlphaSurface() {
    if (!bits_) return nullptr;
    if (!surface_) {
        // Pending GDI drawing has to land in the bits before GDI+ touches them. The surface is
        // made once and reused; if it fails it is dropped, so the next call tries again.
        GdiFlush();
        // The stride is four bytes per pixel with no row padding: a width of 100 gives 400 bytes
        // per row.
        surface_ = std::make_unique<Gdiplus::Bitmap>(width_, height_, width_ * 4, PixelFormat32bppPARGB,
                                                     static_cast<BYTE*>(bits_));
        if (surface_->GetLastStatus() != Gdiplus::Ok) surface_.reset();
    }
    return surface_.get();
}

BufferedPaint::BufferedPaint(HWND window) : window_(window), target_(BeginPaint(window, &paint_)) {
    GetClientRect(window, &client_);
    // GetClientRect's origin is 0,0, so right and bottom are the width and height. With an empty
    // client area there is no canvas, and dc() returns null.
    if (target_ && client_.right > 0 && client_.bottom > 0)
        canvas_ = std::make_unique<DibCanvas>(target_, client_.right, client_.bottom);
}

BufferedPaint::~BufferedPaint() {
    if (target_ && canvas_ && *canvas_) {
        GdiFlush();
        // This runs only when a canvas was made. The flush makes sure queued GDI drawing is in the
        // bits before the copy.
        BitBlt(target_, 0, 0, client_.right, client_.bottom, canvas_->dc(), 0, 0, SRCCOPY);
    }
    canvas_.reset();
    // EndPaint always balances the BeginPaint from the constructor, whether or not anything was
    // copied.
    EndPaint(window_, &paint_);
}

CanvasGraphics::CanvasGraphics(HDC dc) {
    EnsureGdiplus();
    GdiFlush();
    DIBSECTION dib = {};
    auto* bitmap = static_cast<HBITMAP>(GetCurrentObject(dc, OBJ_BITMAP));
    // Only a DIB section with 32 bits per pixel and reachable bits takes the bitmap path. Any
    // other DC falls through to GDI+ drawing on the DC.
    if (bitmap && GetObjectW(bitmap, sizeof dib, &dib) == sizeof dib && dib.dsBm.bmBits && dib.dsBm.bmBitsPixel == 32) {
        const int width = dib.dsBm.bmWidth;
        // Height is made positive so it works for both bottom-up and top-down reports.
        const int height = dib.dsBm.bmHeight < 0 ? -dib.dsBm.bmHeight : dib.dsBm.bmHeight;
        const int stride = dib.dsBm.bmWidthBytes;
        // Every 32-bit DIB drawn on here is one of our top-down canvases (GetObject does not
        // tell: Wine reports a top-down DIB's height as positive).
        surface_ = std::make_unique<Gdiplus::Bitmap>(width, height, stride, PixelFormat32bppPARGB,
                                                     static_cast<BYTE*>(dib.dsBm.bmBits));
        if (surface_->GetLastStatus() == Gdiplus::Ok) {
            graphics_ = std::make_unique<Gdiplus::Graphics>(surface_.get());
            return;
        }
        surface_.reset();
    }
    graphics_ = std::make_unique<Gdiplus::Graphics>(dc);
}

CanvasGraphics::~CanvasGraphics() {
    graphics_.reset();  // flushes into the pixels before the bitmap over them goes
    surface_.reset();
}

COLORREF ToColorRef(Rgb color) { return RGB(color.red, color.green, color.blue); }

Rgb FromColorRef(COLORREF color) { return Rgb{GetRValue(color), GetGValue(color), GetBValue(color)}; }

namespace {

// Shut down at exit, after every window (and so every picture) is gone.
class GdiplusSession {
  public:
    GdiplusSession() {
        Gdiplus::GdiplusStartupInput input;
        // started_ stays false when startup fails, and EnsureGdiplus then returns false.
        started_ = Gdiplus::GdiplusStartup(&token_, &input, nullptr) == Gdiplus::Ok;
    }
    ~GdiplusSession() {
        if (started_) Gdiplus::GdiplusShutdown(token_);
    }
    bool started() const { return started_; }

  private:
    ULONG_PTR token_ = 0;
    bool started_ = false;
};

constexpr PROPID kFrameDelayTag = 0x5100;  // PropertyTagFrameDelay: one LONG per frame, in 1/100 s

// Returns one delay in milliseconds per frame, defaulting to 100 each. A still image gets a single
// entry of 100.
std::vector<unsigned> FrameDelays(Gdiplus::Image& image) {
    UINT frames = 1;
    if (image.GetFrameDimensionsCount() > 0) {
        GUID dimension = Gdiplus::FrameDimensionTime;
        UINT count = image.GetFrameCount(&dimension);
        // A frame count of 0 or 1 leaves frames at 1.
        if (count > 1) frames = count;
    }
    std::vector<unsigned> delays(frames, 100);
    if (frames == 1) return delays;
    UINT size = image.GetPropertyItemSize(kFrameDelayTag);
    if (size < sizeof(Gdiplus::PropertyItem)) return delays;
    // The item is stored in 64-bit words for alignment, rounded up: a size of 40 bytes gives 6
    // words, which is 48 bytes.
    std::vector<std::uint64_t> storage(size / sizeof(std::uint64_t) + 1);
    auto* item = reinterpret_cast<Gdiplus::PropertyItem*>(storage.data());
    if (image.GetPropertyItem(kFrameDelayTag, size, item) != Gdiplus::Ok || !item->value) return delays;
    const auto* values = static_cast<const LONG*>(item->value);
    // Only as many values as both the frames and the item hold are read. Any frames after those
    // keep 100.
    std::size_t n = std::min<std::size_t>(frames, item->length / sizeof(LONG));
    // A stored value of 5 becomes 50 ms; 0 or 1 becomes 100 ms.
    for (std::size_t i = 0; i < n; ++i) {
        // Browsers play delays of 0 or 1 hundredths as 100 ms; so do we.
        delays[i] = values[i] <= 1 ? 100u : static_cast<unsigned>(values[i]) * 10u;
    }
    return delays;
}

}  // namespace

bool EnsureGdiplus() {
    // A function-local static, so the first call starts GDI+ and the session ends at process exit.
    static GdiplusSession session;
    return session.started();
}

namespace {

// The bitmap's pixels converted by GDI+ straight into a premultiplied top-down DIB section.
UniqueBitmap Premultiplied(Gdiplus::Bitmap& bitmap, int width, int height) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    UniqueBitmap dib(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!dib || !bits) return {};
    Gdiplus::Rect whole(0, 0, width, height);
    Gdiplus::BitmapData data = {};
    data.Width = static_cast<UINT>(width);
    data.Height = static_cast<UINT>(height);
    data.Stride = width * 4;
    data.PixelFormat = PixelFormat32bppPARGB;
    data.Scan0 = bits;
    // With a user buffer, LockBits writes the converted premultiplied pixels straight into the
    // DIB's bits at a stride of width times 4. UnlockBits then completes the transfer.
    if (bitmap.LockBits(&whole, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeUserInputBuf, PixelFormat32bppPARGB,
                        &data) != Gdiplus::Ok)
        return {};
    bitmap.UnlockBits(&data);
    return dib;
}

}  // namespace

std::shared_ptr<const GdiplusPicture> GdiplusPicture::Load(ByteView bytes) {
    // The size must fit a UINT because SHCreateMemStream takes its length as UINT.
    if (bytes.empty() || bytes.size() > UINT_MAX || !EnsureGdiplus()) return nullptr;
    ComPtr<IStream> stream;
    *stream.put() = SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size()));
    if (!stream) return nullptr;
    // A raster picture as a bitmap, whose pixels can be had; a metafile only as an image.
    std::unique_ptr<Gdiplus::Image> image;
    Gdiplus::Bitmap* bitmap = nullptr;
    // A raster is tried first, since only a Bitmap gives pixels for the premultiplied copy.
    if (auto raster = std::make_unique<Gdiplus::Bitmap>(stream.get()); raster->GetLastStatus() == Gdiplus::Ok) {
        bitmap = raster.get();
        image = std::move(raster);
    } else {
        const LARGE_INTEGER start = {};
        // The failed Bitmap attempt may have moved the stream's position, so it is rewound before
        // trying again as an Image.
        if (FAILED(stream->Seek(start, STREAM_SEEK_SET, nullptr))) return nullptr;
        image = std::make_unique<Gdiplus::Image>(stream.get());
        if (image->GetLastStatus() != Gdiplus::Ok) return nullptr;
    }
    const UINT width = image->GetWidth();
    const UINT height = image->GetHeight();
    // A row of four-byte pixels must still fit an int.
    if (width == 0 || height == 0 || width > INT_MAX / 4 || height > INT_MAX / 4) return nullptr;
    auto picture = std::make_shared<GdiplusPicture>(Key(), static_cast<int>(width), static_cast<int>(height),
                                                    std::move(stream), std::move(image));
    // Metafiles and animations get no premultiplied copy, so Blend returns false for them.
    if (bitmap && picture->FrameCount() == 1)
        picture->premultiplied_ = Premultiplied(*bitmap, picture->Width(), picture->Height());
    return picture;
}

GdiplusPicture::GdiplusPicture(Key,
                               int width,
                               int height,
                               ComPtr<IStream> stream,
                               std::unique_ptr<Gdiplus::Image> image)
    : Picture(width, height), stream_(std::move(stream)), image_(std::move(image)), delays_ms_(FrameDelays(*image_)) {}

GdiplusPicture::~GdiplusPicture() {
    // The image reads from the stream until it goes.
    image_.reset();
}

bool GdiplusPicture::Blend(HDC dc, int left, int top) const {
    if (!premultiplied_) return false;
    // SelectedObject is declared after source, so the DIB is deselected before the memory DC is
    // deleted.
    UniqueMemoryDc source(dc);
    if (!source) return false;
    SelectedObject selected(source.get(), premultiplied_.get());
    // The constant alpha is 255, so only each pixel's own premultiplied alpha controls the blend.
    const BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    return GdiAlphaBlend(dc, left, top, Width(), Height(), source.get(), 0, 0, Width(), Height(), blend);
}

bool GdiplusPicture::Draw(Gdiplus::Graphics& graphics, int left, int top, std::size_t frame) const {
    return Draw(graphics, left, top, Width(), Height(), frame);
}

bool GdiplusPicture::Draw(Gdiplus::Graphics& graphics, int left, int top, int width, int height, std::size_t frame)
    const {
    // An out-of-range frame draws whatever frame is active. A failed selection leaves
    // active_frame_ unchanged, so a later call tries again.
    if (frame < FrameCount() && frame != active_frame_) {
        GUID dimension = Gdiplus::FrameDimensionTime;
        if (image_->SelectActiveFrame(&dimension, static_cast<UINT>(frame)) == Gdiplus::Ok) active_frame_ = frame;
    }
    return graphics.DrawImage(image_.get(), left, top, width, height) == Gdiplus::Ok;
}

}  // namespace orlo::platform::win32

namespace orlo::platform {

std::shared_ptr<const Picture> DecodePicture(ByteView image_file) { return win32::GdiplusPicture::Load(image_file); }

}  // namespace orlo::platform
