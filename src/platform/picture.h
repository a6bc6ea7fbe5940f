// A picture decoded from its image file once, then shared by whatever shows it: the skin's
// control and the backdrop draw the same decoded pixels. Win32: a GDI+ image (all frames of an
// animated GIF); headless: the pixel size from the file's header, since nothing is drawn.
#pragma once
#include <memory>

#include "platform/bytes.h"

namespace orlo::platform {

class Picture {
  public:
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    virtual ~Picture() = default;

    // The picture's own pixel size, never zero.
    int Width() const { return width_; }
    int Height() const { return height_; }

  protected:
    Picture(int width, int height) : width_(width), height_(height) {}

  private:
    int width_, height_;
};

// Image file bytes (PNG, JPEG, BMP, GIF, ICO; EMF on Win32) decoded; null when they are no
// picture the platform can draw: garbage, too large, or (Win32, which reads past the header)
// cut short.
std::shared_ptr<const Picture> DecodePicture(ByteView image_file);

}  // namespace orlo::platform
