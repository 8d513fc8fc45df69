// Pixels read back from the bound frame buffer (screenshots, captures).
#include <cstring>

#include "engine/render/gl/gl_internal.h"

namespace eng::gl {

Pixels readRows(int width, int height) {
  Pixels p;
  p.width = width;
  p.height = height;
  std::vector<unsigned char> raw(static_cast<size_t>(width * height * 4));
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  // GL's rows run bottom to top; pictures run top to bottom.
  p.rgba.resize(raw.size());
  for (int y = 0; y < height; ++y)
    std::memcpy(&p.rgba[static_cast<size_t>(y * width * 4)],
                &raw[static_cast<size_t>((height - 1 - y) * width * 4)],
                static_cast<size_t>(width * 4));
  return p;
}

}  // namespace eng::gl
