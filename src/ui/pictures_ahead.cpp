/*
 * Gathers every TuImage Picture.Data binary under a skin root, queues one job for each, and lets
 * up to two threads decode them while the constructing thread builds controls. Decode finds the
 * live instance through a thread-local pointer, so it serves only the thread that made it.
 * Instances nest, each putting back the one before it when destroyed. Each job is claimed once
 * through an atomic flag, by a worker or by Decode, and its shared future lets the other side wait
 * for the result.
 */
#include "ui/pictures_ahead.h"

#include <system_error>
#include <thread>

#include "skin/skin_picture.h"

namespace orlo::ui {

using skin::SkinObject;
using skin::SkinProperty;
using skin::SkinValue;
using skin::StandardPictureImage;
using skin::ValueTag;

namespace {

thread_local PicturesAhead* t_current = nullptr;

// Recursive in stream order; only descendants are checked, not the root itself.
void Collect(const SkinObject& object, std::vector<const SkinValue*>& values) {
    for (const SkinObject& child : object.children) {
        if (child.class_name == "TuImage")
            for (const SkinProperty& p : child.properties)
                if (p.path == "Picture.Data" && p.value.tag == ValueTag::Binary) values.push_back(&p.value);
        Collect(child, values);
    }
}

}  // namespace

PicturesAhead::PicturesAhead(const SkinObject& root) : outer_(t_current) {
    t_current = this;
    std::vector<const SkinValue*> values;
    Collect(root, values);
    for (const SkinValue* value : values) {
        auto job = std::make_unique<Job>();
        job->value = value;
        job->result = job->promise.get_future().share();
        by_value_[value] = job.get();
        jobs_.push_back(std::move(job));
    }
    // Two threads: on two cores one decodes while this one makes windows, and both once it waits.
    const unsigned count = jobs_.size() < 2 ? static_cast<unsigned>(jobs_.size()) : 2;
    try {
        for (unsigned i = 0; i < count; ++i) threads_.push_back(std::async(std::launch::async, [this] { Work(); }));
    } catch (const std::system_error&) {
        // No thread to be had: whatever no thread claims, the controls decode themselves.
    }
}

PicturesAhead::~PicturesAhead() {
    // Workers stop before their next claim, but a job already claimed still finishes.
    stop_ = true;
    for (auto& thread : threads_) thread.wait();
    t_current = outer_;
}

void PicturesAhead::Work() {
    while (!stop_) {
        // next_ hands each index to one worker; a job Decode has already claimed is passed over.
        const std::size_t i = next_++;
        if (i >= jobs_.size()) return;
        Job& job = *jobs_[i];
        if (job.claimed.exchange(true)) continue;
        Finish(job, [&] {
            auto image = StandardPictureImage(job.value->binary);
            return image ? platform::DecodePicture(*image) : nullptr;
        });
    }
}

std::shared_ptr<const platform::Picture> PicturesAhead::Decode(const SkinValue& value, ByteView image_file) {
    PicturesAhead* ahead = t_current;
    // Without a live instance on this thread, or for a value it never queued, the picture is
    // decoded directly.
    if (!ahead) return platform::DecodePicture(image_file);
    auto it = ahead->by_value_.find(&value);
    if (it == ahead->by_value_.end()) return platform::DecodePicture(image_file);
    Job& job = *it->second;
    // Not begun by a thread: sooner done here than waited for.
    if (!job.claimed.exchange(true)) Finish(job, [&] { return platform::DecodePicture(image_file); });
    // If a worker holds the job, this blocks until its Finish sets the result.
    return job.result.get();
}

}  // namespace orlo::ui
