// The OpenGL API of the drawing back end: desktop OpenGL 3.3 core through
// libepoxy, or OpenGL ES 3.0 (WebGL 2) in the browser. The renderer calls
// only what both have.
#pragma once

#if defined(__EMSCRIPTEN__)
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif
