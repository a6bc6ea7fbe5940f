// Decoding a skin's pictures is most of the work of reading it. It runs on other threads while
// the reader makes the windows; an image control takes its picture from here instead of
// decoding it, or decodes it itself when no thread has started on it yet.
#pragma once
#include <atomic>
#include <future>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/picture.h"
#include "skin/skin_stream.h"

namespace orlo::ui {

class PicturesAhead {
  public:
    // Starts on the image controls' pictures under `root`, which must outlive this. While it
    // lives, controls made on this thread find their pictures here.
    explicit PicturesAhead(const skin::SkinObject& root);
    PicturesAhead(const PicturesAhead&) = delete;
    PicturesAhead& operator=(const PicturesAhead&) = delete;
    // Waits for the threads; what they have not begun is left undone.
    ~PicturesAhead();

    // The picture an image control's Picture.Data value holds (`image_file`, taken out of it).
    static std::shared_ptr<const platform::Picture> Decode(const skin::SkinValue& value, ByteView image_file);

  private:
    struct Job {
        const skin::SkinValue* value = nullptr;
        std::atomic<bool> claimed{false};
        std::promise<std::shared_ptr<const platform::Picture>> promise;
        std::shared_future<std::shared_ptr<const platform::Picture>> result;
    };
    void Work();
    // Whoever claimed a job gives it its result, whatever happens: a waiter must never hang.
    template <class F>
    static void Finish(Job& job, F decode) {
        std::shared_ptr<const platform::Picture> picture;
        try {
            picture = decode();
        } catch (...) {
            // Out of memory: the control goes without its picture, as with a bad one.
        }
        job.promise.set_value(std::move(picture));
    }

    std::vector<std::unique_ptr<Job>> jobs_;  // in reading order, so the first needed come first
    std::unordered_map<const skin::SkinValue*, Job*> by_value_;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> stop_{false};
    std::vector<std::future<void>> threads_;
    PicturesAhead* outer_;
};

}  // namespace orlo::ui
