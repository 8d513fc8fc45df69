// Writes what the X display shows in the game's window (the mapped window
// of the given size under the root) as a PNG: the pixels a player sees, not
// the frame the game drew last. Exits 1 when no such window is shown yet.
//   grab_window OUT.png [WIDTH HEIGHT]   (on $DISPLAY)
#include <cstdio>
#include <cstdlib>
#include <string>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "engine/render/screen_capture.h"

namespace {

int shift(unsigned long mask) {
  int s = 0;
  while (mask && !(mask & 1)) mask >>= 1, ++s;
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: grab_window OUT.png [WIDTH HEIGHT]\n");
    return 2;
  }
  const int width = argc == 4 ? std::atoi(argv[2]) : 540;
  const int height = argc == 4 ? std::atoi(argv[3]) : 960;
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "grab_window: no display\n");
    return 1;
  }
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr, found = 0;
  unsigned count = 0;
  if (XQueryTree(display, root, &root, &parent, &children, &count))
    for (unsigned i = 0; i < count && !found; ++i) {
      XWindowAttributes a;
      if (XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable &&
          a.width == width && a.height == height)
        found = children[i];
    }
  if (children) XFree(children);
  XImage* image = found ? XGetImage(display, found, 0, 0, static_cast<unsigned>(width),
                                    static_cast<unsigned>(height), AllPlanes, ZPixmap)
                        : nullptr;
  if (!image) {
    std::fprintf(stderr, "grab_window: no %dx%d window shown\n", width, height);
    XCloseDisplay(display);
    return 1;
  }
  eng::Pixels p;
  p.width = width;
  p.height = height;
  p.rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  const int rs = shift(image->red_mask), gs = shift(image->green_mask),
            bs = shift(image->blue_mask);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const unsigned long v = XGetPixel(image, x, y);
      const size_t at =
          static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
      unsigned char* o = &p.rgba[at * 4];
      o[0] = static_cast<unsigned char>((v & image->red_mask) >> rs);
      o[1] = static_cast<unsigned char>((v & image->green_mask) >> gs);
      o[2] = static_cast<unsigned char>((v & image->blue_mask) >> bs);
      o[3] = 255;
    }
  XDestroyImage(image);
  XCloseDisplay(display);
  const std::string err = eng::writePng(argv[1], p);
  if (!err.empty()) {
    std::fprintf(stderr, "grab_window: %s\n", err.c_str());
    return 1;
  }
  return 0;
}
