// Whether this build runs work on threads of its own. The browser build has
// one thread (a page served over plain http gets no shared memory), so the
// components that would hand work to a thread do it in place there.
#pragma once

namespace eng {

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
inline constexpr bool kHasThreads = false;
#else
inline constexpr bool kHasThreads = true;
#endif

}  // namespace eng
