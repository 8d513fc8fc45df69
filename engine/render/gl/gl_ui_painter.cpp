// The UI widgets (images, texts, masks) painted into ImGui's draw lists:
// our event system decides hits, ImGui only draws.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <typeinfo>

#include <imgui.h>

#include "engine/render/camera.h"
#include "engine/render/gl/gl_internal.h"
#include "engine/scene/object.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/widgets.h"

namespace eng::gl {

namespace {

ImU32 imColor(const Color& c, float alpha) {
  return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, std::clamp(c.a * alpha, 0.0f, 1.0f)));
}

/// The first image met under `o`, depth first, if it is drawn.
const Image* firstImage(const Object& o) {
  if (!o.activeInHierarchy()) return nullptr;
  if (const Image* img = o.getComponent<Image>(); img && img->enabled()) return img;
  for (int i = 0; i < o.childCount(); ++i)
    if (const Image* img = firstImage(*o.child(i))) return img;
  return nullptr;
}

/// The screen rectangle of an image drawn upright (no turn), if it is.
bool uprightRect(const Image& img, Vec2& lo, Vec2& hi) {
  const RectTransform* rect = img.object().getComponent<RectTransform>();
  if (!rect) return false;
  const auto k = rect->worldCorners();
  if (std::abs(k[0].x - k[1].x) >= 0.5f || std::abs(k[0].y - k[3].y) >= 0.5f) return false;
  lo = glm::min(k[0], k[2]);
  hi = glm::max(k[0], k[2]);
  return true;
}

/// The rectangle reaches every edge of the screen.
bool wholeScreen(Vec2 lo, Vec2 hi, int width, int height) {
  return lo.x <= 0.5f && lo.y <= 0.5f && hi.x >= width - 0.5f && hi.y >= height - 0.5f;
}

/// The screen rectangle an image fills with opaque pixels, if it fills one:
/// a plain image of full alpha, or the middle of a sliced solid panel, drawn
/// upright (no turn).
bool opaqueRect(const Image& img, float scale, Vec2& lo, Vec2& hi) {
  if (img.renderTexture || img.type == ImageType::Filled || img.effectiveAlpha() < 0.999f ||
      img.color.a < 0.999f)
    return false;
  float inset = 0.0f;
  if (img.sprite) {
    if (img.type != ImageType::Sliced || !img.sprite->solidInside) return false;
    inset = img.sprite->border * img.sliceScale * scale;
  }
  if (!uprightRect(img, lo, hi)) return false;
  lo += Vec2(inset);
  hi -= Vec2(inset);
  return hi.x > lo.x && hi.y > lo.y;
}

bool coversScreen(const Image& img, int width, int height) {
  if (img.sprite) return false;
  Vec2 lo, hi;
  return opaqueRect(img, 1.0f, lo, hi) && wholeScreen(lo, hi, width, height);
}

/// The opaque rectangles of `o`'s images, for the depth pre-pass.
void collectOpaque(const Object& o, float scale, std::vector<std::pair<Vec2, Vec2>>& out) {
  if (!o.activeInHierarchy()) return;
  if (const Image* img = o.getComponent<Image>(); img && img->enabled()) {
    Vec2 lo, hi;
    // Only rectangles worth a draw: a button's worth of pixels at least.
    if (opaqueRect(*img, scale, lo, hi) && (hi.x - lo.x) * (hi.y - lo.y) > 64.0f * 64.0f)
      out.emplace_back(lo, hi);
  }
  for (int i = 0; i < o.childCount(); ++i) collectOpaque(*o.child(i), scale, out);
}

/// The images of a canvas, each with its place in the paint order.
void paintOrder(const Object& o, const Image* skip, std::vector<const Image*>& out) {
  if (!o.activeInHierarchy()) return;
  if (o.getComponent<RectTransform>())
    for (const auto& comp : o.components())
      if (auto* img = dynamic_cast<const Image*>(comp.get()); img && comp->enabled() && img != skip)
        out.push_back(img);
  for (int i = 0; i < o.childCount(); ++i) paintOrder(*o.child(i), skip, out);
}

struct UiPainter {
  GlRenderer::Impl& m;
  float height;
  ImDrawList* list;
  const Image* skip = nullptr;  // already drawn as the clear colour

  ImVec2 at(Vec2 p) const { return ImVec2(p.x, height - p.y); }

  float scale_ = 1.0f;  // the canvas's scale factor (canvas units to pixels)
  // The canvas's opaque rectangles by paint order, and the image being painted.
  std::vector<std::pair<size_t, std::pair<Vec2, Vec2>>> opaqueLater_;
  size_t painted_ = 0;
  /// Where each image's and text's indices begin in the draw list.
  std::vector<int> itemStarts = {};

  void canvas(Object& root, float scale) {
    std::vector<const Image*> order;
    paintOrder(root, skip, order);
    opaqueLater_.clear();
    for (size_t i = 0; i < order.size(); ++i) {
      Vec2 lo, hi;
      if (opaqueRect(*order[i], scale, lo, hi)) opaqueLater_.push_back({i, {lo, hi}});
    }
    painted_ = 0;
    node(root, scale);
  }

  /// The largest opaque rectangle painted after image `index` inside [lo, hi].
  const std::pair<Vec2, Vec2>* hiddenPart(size_t index, Vec2 lo, Vec2 hi) const {
    const std::pair<Vec2, Vec2>* best = nullptr;
    float most = 0.0f;
    for (const auto& [at, r] : opaqueLater_) {
      if (at <= index || r.first.x < lo.x || r.first.y < lo.y || r.second.x > hi.x ||
          r.second.y > hi.y)
        continue;
      const float area = (r.second.x - r.first.x) * (r.second.y - r.first.y);
      if (area > most) most = area, best = &r;
    }
    return best;
  }

  void node(Object& o, float scale) {
    if (!o.activeInHierarchy()) return;
    scale_ = scale;
    const RectTransform* rect = o.getComponent<RectTransform>();
    bool clipped = false;
    if (rect) {
      const auto c = rect->worldCorners();
      for (const auto& comp : o.components()) {
        if (!comp->enabled()) continue;
        if (auto* img = dynamic_cast<Image*>(comp.get()); img && img != skip) {
          itemStarts.push_back(list->IdxBuffer.Size);
          image(*img, c);
        }
        if (auto* text = dynamic_cast<Text*>(comp.get())) {
          itemStarts.push_back(list->IdxBuffer.Size);
          label(*text, c, scale);
        }
      }
      if (Mask* mask = o.getComponent<Mask>();
          mask && mask->enabled() && typeid(*mask) == typeid(Mask)) {
        Vec2 lo = glm::min(glm::min(c[0], c[1]), glm::min(c[2], c[3]));
        Vec2 hi = glm::max(glm::max(c[0], c[1]), glm::max(c[2], c[3]));
        list->PushClipRect(ImVec2(lo.x, height - hi.y), ImVec2(hi.x, height - lo.y), true);
        clipped = true;
      }
    }
    for (int i = 0; i < o.childCount(); ++i) node(*o.child(i), scale);
    if (clipped) list->PopClipRect();
  }

  void image(Image& img, const std::array<Vec2, 4>& c) {
    const size_t index = painted_++;
    const float alpha = img.effectiveAlpha() / std::max(img.color.a, 1e-6f);
    if (img.effectiveAlpha() <= 0.0f) return;
    // A plain rectangle (a dim behind a panel) is painted around what an
    // opaque image painted later hides, not under it.
    if (!img.sprite && !img.renderTexture && img.type != ImageType::Filled &&
        std::abs(c[0].x - c[1].x) < 0.5f && std::abs(c[0].y - c[3].y) < 0.5f) {
      const Vec2 lo = glm::min(c[0], c[2]), hi = glm::max(c[0], c[2]);
      if (const auto* hole = hiddenPart(index, lo, hi)) {
        const ImTextureID id = reinterpret_cast<ImTextureID>(static_cast<intptr_t>(m.whiteTexture));
        const ImU32 colour = imColor(img.color, alpha);
        const Vec2 a = hole->first, b = hole->second;
        const std::pair<Vec2, Vec2> strips[] = {{lo, {hi.x, a.y}},
                                                {{lo.x, b.y}, hi},
                                                {{lo.x, a.y}, {a.x, b.y}},
                                                {{b.x, a.y}, {hi.x, b.y}}};
        for (const auto& [p, q] : strips)
          if (q.x > p.x && q.y > p.y)
            list->AddImage(id, at({p.x, q.y}), at({q.x, p.y}), ImVec2(0, 1), ImVec2(1, 0), colour);
        return;
      }
    }
    float fill = img.type == ImageType::Filled ? std::clamp(img.fillAmount, 0.0f, 1.0f) : 1.0f;
    if (fill <= 0.0f) return;
    // Corners: 0 bottom-left, 1 top-left, 2 top-right, 3 bottom-right; the fill runs from the left.
    const Vec2 br = c[0] + (c[3] - c[0]) * fill, tr = c[1] + (c[2] - c[1]) * fill;
    GLuint tex = m.whiteTexture;
    Vec4 part(0, 0, 1, 1);  // the part of the texture that holds the sprite
    if (img.renderTexture) {
      m.paintedCameraImage = true;
      FrameBuffer& f = m.target(img.renderTexture);
      tex = f.color;
      // Shown upright on whole pixels at its own size, each pixel's centre
      // lies on a texel's: a filtered read gives that texel, at four times
      // the rasteriser's cost. Anything else (a pop-in, a squeeze) filters.
      const auto whole = [](float v) { return std::abs(v - std::round(v)) < 0.01f; };
      const bool texelForPixel = fill == 1.0f && std::abs(c[0].x - c[1].x) < 0.01f &&
                                 std::abs(c[0].y - c[3].y) < 0.01f && whole(c[0].x) &&
                                 whole(c[0].y) && std::abs(c[3].x - c[0].x - f.width) < 0.01f &&
                                 std::abs(c[1].y - c[0].y - f.height) < 0.01f;
      if (texelForPixel != f.nearest) {
        f.nearest = texelForPixel;
        glBindTexture(GL_TEXTURE_2D, f.color);
        const GLint filter = texelForPixel ? GL_NEAREST : GL_LINEAR;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
      }
    } else if (img.sprite) {
      std::tie(tex, part) = m.uiTexture(img.sprite);
    }
    // A sprite's coordinates (0..1 over the sprite) in the texture.
    auto uv = [&](float u, float v) {
      return ImVec2(part.x + u * (part.z - part.x), part.y + v * (part.w - part.y));
    };
    const ImTextureID id = reinterpret_cast<ImTextureID>(static_cast<intptr_t>(tex));
    const ImU32 colour = imColor(img.color, alpha);
    if (img.type == ImageType::Sliced && img.sprite && img.sprite->border > 0.0f) {
      sliced(img, c, id, colour, scale_, uv);
      return;
    }
    // Textures are stored bottom row first: v = 0 at the bottom.
    list->AddImageQuad(id, at(c[1]), at(tr), at(br), at(c[0]), uv(0, 1), uv(fill, 1), uv(fill, 0),
                       uv(0, 0), colour);
  }

  /// Nine pieces: the sprite's border stays its size (in canvas units), the
  /// edges stretch along, the middle both ways.
  template <class Uv>
  void sliced(const Image& img, const std::array<Vec2, 4>& c, ImTextureID id, ImU32 colour,
              float canvasScale, const Uv& uv) {
    const Sprite& s = *img.sprite;
    const Vec2 across = c[3] - c[0], up = c[1] - c[0];
    const float w = glm::length(across), h = glm::length(up);
    if (w <= 0.0f || h <= 0.0f) return;
    const float edge = s.border * img.sliceScale * canvasScale;  // screen pixels
    const float bu = std::min(0.5f, edge / w), bv = std::min(0.5f, edge / h);
    const float tu = s.border / static_cast<float>(s.width),
                tv = s.border / static_cast<float>(s.height);
    const float xs[4] = {0, bu, 1 - bu, 1}, ys[4] = {0, bv, 1 - bv, 1};
    const float us[4] = {0, tu, 1 - tu, 1}, vs[4] = {0, tv, 1 - tv, 1};
    auto point = [&](float x, float y) { return at(c[0] + across * x + up * y); };
    // The middle of a sprite that is plain white inside reads 1 wherever it
    // is sampled: a large one (most of a panel's pixels) is painted as plain
    // colour, which the rasteriser fills without a texture read. A small one
    // stays in the same draw as its rim: a draw of its own would cost more.
    const bool plainMiddle = s.solidInside && (1 - 2 * bu) * w * (1 - 2 * bv) * h >= 128 * 128;
    const ImTextureID white =
        plainMiddle ? reinterpret_cast<ImTextureID>(static_cast<intptr_t>(m.whiteTexture)) : id;
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) {
        if (xs[i + 1] <= xs[i] || ys[j + 1] <= ys[j]) continue;
        list->AddImageQuad(i == 1 && j == 1 ? white : id, point(xs[i], ys[j + 1]),
                           point(xs[i + 1], ys[j + 1]), point(xs[i + 1], ys[j]),
                           point(xs[i], ys[j]), uv(us[i], vs[j + 1]), uv(us[i + 1], vs[j + 1]),
                           uv(us[i + 1], vs[j]), uv(us[i], vs[j]), colour);
      }
  }

  void label(Text& t, const std::array<Vec2, 4>& c, float scale) {
    if (t.text.empty() || t.effectiveAlpha() <= 0.0f) return;
    const float alpha = t.effectiveAlpha() / std::max(t.color.a, 1e-6f);
    const Vec2 lo = glm::min(c[0], c[2]), hi = glm::max(c[0], c[2]);
    float size = t.fontSize * scale;
    ImVec2 extent = m.font->CalcTextSizeA(size, 1e9f, 0.0f, t.text.c_str());
    if (t.shrinkToFit && extent.x > hi.x - lo.x && extent.x > 0.0f) {
      const float fit = std::max(0.0f, hi.x - lo.x) / extent.x;
      size *= fit;
      extent = ImVec2(extent.x * fit, extent.y * fit);
    }
    const int a = static_cast<int>(t.alignment);
    const int col = a % 3, row = a / 3;  // 0 left/upper, 1 centre/middle, 2 right/lower
    const float x = col == 0 ? lo.x : col == 1 ? (lo.x + hi.x - extent.x) / 2 : hi.x - extent.x;
    const float topFromBottom = row == 0   ? hi.y
                                : row == 1 ? (lo.y + hi.y + extent.y) / 2
                                           : lo.y + extent.y;
    const ImVec2 pos(x, height - topFromBottom);
    if (!t.outline) {
      list->AddText(m.font, size, pos, imColor(t.color, alpha), t.text.c_str());
      return;
    }
    // Outlined: one pass. Each glyph's quad grows by the outline's width (the
    // atlas leaves room around the glyph) and the shader draws the dark rim
    // and the letter together, instead of the text six times over.
    // The font's texture under the outline's mark (the draw list checks
    // that text is drawn with its font's texture).
    ImFontAtlas& atlas = *m.font->ContainerAtlas;
    const ImTextureID plain = atlas.TexID;
    const auto outlined =
        reinterpret_cast<ImTextureID>(reinterpret_cast<intptr_t>(plain) | kOutlinedTexture);
    atlas.TexID = outlined;
    list->PushTextureID(outlined);
    const int first = list->VtxBuffer.Size;
    list->AddText(m.font, size, pos, imColor(t.color, alpha), t.text.c_str());
    list->PopTextureID();
    atlas.TexID = plain;
    const float o = std::max(1.0f, size * kOutlineShare);  // pixels
    const float du = o * (kFontBakeSize / size) * m.fontTexel.x;
    const float dv = o * (kFontBakeSize / size) * m.fontTexel.y;
    for (int i = first; i + 3 < list->VtxBuffer.Size; i += 4) {
      ImDrawVert* q = &list->VtxBuffer[i];  // top left, top right, bottom right, bottom left
      const float sx[4] = {-1, 1, 1, -1}, sy[4] = {-1, -1, 1, 1};
      for (int k = 0; k < 4; ++k) {
        q[k].pos.x += sx[k] * o;
        q[k].pos.y += sy[k] * o;
        q[k].uv.x += sx[k] * du;
        q[k].uv.y += sy[k] * dv;
      }
    }
  }
};

}  // namespace

Cover coverOf(const std::vector<Canvas*>& canvases, int width, int height) {
  Cover cover;
  for (size_t i = 0; i < canvases.size(); ++i) {
    const Canvas* c = canvases[i];
    const Image* img = firstImage(c->object());
    if (c->sortingOrder < 0) {
      // The back: only its very first image can stand in for the clear colour.
      if (i == 0 && img && coversScreen(*img, width, height)) cover.backdrop = img;
      continue;
    }
    if (img && coversScreen(*img, width, height)) {
      cover.frontCanvas = static_cast<int>(i);
      cover.front = img;
    }
  }
  if (!cover.front)
    for (const Canvas* c : canvases)
      if (c->sortingOrder >= 0) collectOpaque(c->object(), c->scaleFactor(), cover.opaque);
  return cover;
}

void markOccluders(GlRenderer::Impl& m, const std::vector<std::pair<Vec2, Vec2>>& rects, int width,
                   int height) {
  if (rects.empty()) return;
  std::vector<float> v;  // two triangles a rectangle: position, uv, colour (unused)
  v.reserve(rects.size() * 6 * 8);
  for (const auto& [lo, hi] : rects) {
    const float x0 = lo.x, x1 = hi.x, y0 = static_cast<float>(height) - hi.y,
                y1 = static_cast<float>(height) - lo.y;
    for (const Vec2 p :
         {Vec2(x0, y0), Vec2(x1, y0), Vec2(x1, y1), Vec2(x0, y0), Vec2(x1, y1), Vec2(x0, y1)})
      v.insert(v.end(), {p.x, p.y, 0, 0, 1, 1, 1, 1});
  }
  glUseProgram(m.uiSolidProgram.id());
  const std::array<float, 16> proj = uiProjection(width, height);
  glUniformMatrix4fv(m.uiSolidProgram.uniform("uProj"), 1, GL_FALSE, proj.data());
  glBindVertexArray(m.occluderVao);
  glBindBuffer(GL_ARRAY_BUFFER, m.occluderVbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(float)), v.data(),
               GL_STREAM_DRAW);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glDisable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_ALWAYS);
  glDepthMask(GL_TRUE);
  glDepthRangef(0.0f, 0.0f);  // nearer than anything the camera sees
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(v.size() / 8));
  glDepthRangef(0.0f, 1.0f);
  glDepthFunc(GL_LESS);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glBindVertexArray(0);
}

namespace {

/// Draws the painted images and texts in as few draws as their order
/// allows. Each one's part under one texture and clip rectangle is a piece;
/// a piece goes into the lowest layer where it is drawn after every earlier
/// piece it overlaps: the same layer as one of its own texture and clip, a
/// layer above any other. Pieces that overlap none of another kind move
/// down to join the others of their kind, so a canvas's sprites, its texts
/// and its outlined texts each become a draw where nothing of another kind
/// lies between them.
void batchPieces(ImDrawList& list, const std::vector<int>& itemStarts) {
  struct Piece {
    unsigned first, count;
    const ImDrawCmd* cmd;
    ImVec2 lo, hi;
    int layer = 0;
  };
  std::vector<Piece> pieces;
  size_t next = 0;  // the next item start at or after the command's first index
  for (const ImDrawCmd& c : list.CmdBuffer) {
    if (c.UserCallback || c.VtxOffset != 0) return;  // drawn as painted
    if (c.ElemCount == 0) continue;
    const unsigned end = c.IdxOffset + c.ElemCount;
    for (unsigned at = c.IdxOffset; at < end;) {
      while (next < itemStarts.size() && static_cast<unsigned>(itemStarts[next]) <= at) ++next;
      const unsigned stop =
          next < itemStarts.size() ? std::min(end, static_cast<unsigned>(itemStarts[next])) : end;
      Piece p{at, stop - at, &c, ImVec2(1e30f, 1e30f), ImVec2(-1e30f, -1e30f)};
      for (unsigned i = at; i < stop; ++i) {
        const ImVec2 v = list.VtxBuffer[list.IdxBuffer[static_cast<int>(i)]].pos;
        p.lo = ImVec2(std::min(p.lo.x, v.x), std::min(p.lo.y, v.y));
        p.hi = ImVec2(std::max(p.hi.x, v.x), std::max(p.hi.y, v.y));
      }
      p.lo = ImVec2(std::max(p.lo.x, c.ClipRect.x), std::max(p.lo.y, c.ClipRect.y));
      p.hi = ImVec2(std::min(p.hi.x, c.ClipRect.z), std::min(p.hi.y, c.ClipRect.w));
      pieces.push_back(p);
      at = stop;
    }
  }
  constexpr size_t kMostPieces = 1500;  // beyond, the overlap tests would cost more than draws
  if (pieces.size() < 2 || pieces.size() > kMostPieces) return;
  const auto sameKind = [](const ImDrawCmd* a, const ImDrawCmd* b) {
    return a->TextureId == b->TextureId &&
           std::memcmp(&a->ClipRect, &b->ClipRect, sizeof a->ClipRect) == 0;
  };
  int layers = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    Piece& p = pieces[i];
    for (size_t j = 0; j < i; ++j) {
      const Piece& q = pieces[j];
      if (p.lo.x < q.hi.x && q.lo.x < p.hi.x && p.lo.y < q.hi.y && q.lo.y < p.hi.y)
        p.layer = std::max(p.layer, q.layer + (sameKind(p.cmd, q.cmd) ? 0 : 1));
    }
    layers = std::max(layers, p.layer + 1);
  }
  // The new order: layer by layer, each layer's kinds in the order they
  // came (the kind the layer below ended with first, so the two join).
  std::vector<ImDrawIdx> indices;
  indices.reserve(static_cast<size_t>(list.IdxBuffer.Size));
  ImVector<ImDrawCmd> cmds;
  const ImDrawCmd* last = nullptr;
  for (int layer = 0; layer < layers; ++layer) {
    std::vector<const ImDrawCmd*> kinds;
    for (const Piece& p : pieces)
      if (p.layer == layer &&
          std::none_of(kinds.begin(), kinds.end(), [&](auto* k) { return sameKind(k, p.cmd); }))
        kinds.push_back(p.cmd);
    if (last)
      if (auto it =
              std::find_if(kinds.begin(), kinds.end(), [&](auto* k) { return sameKind(k, last); });
          it != kinds.end())
        std::rotate(kinds.begin(), it, it + 1);
    for (const ImDrawCmd* kind : kinds) {
      if (!last || !sameKind(kind, last)) {
        ImDrawCmd c = *kind;
        c.IdxOffset = static_cast<unsigned>(indices.size());
        c.ElemCount = 0;
        cmds.push_back(c);
      }
      for (const Piece& p : pieces)
        if (p.layer == layer && sameKind(p.cmd, kind))
          for (unsigned i = p.first; i < p.first + p.count; ++i)
            indices.push_back(list.IdxBuffer[static_cast<int>(i)]);
      cmds.back().ElemCount = static_cast<unsigned>(indices.size()) - cmds.back().IdxOffset;
      last = kind;
    }
  }
  if (indices.size() != static_cast<size_t>(list.IdxBuffer.Size))
    return;  // never: every piece placed
  std::copy(indices.begin(), indices.end(), list.IdxBuffer.Data);
  list.CmdBuffer.swap(cmds);
}

/// Starts a frame of this context's ImGui at `width` x `height`.
void newUiFrame(GlRenderer::Impl& m, int width, int height) {
  ImGui::SetCurrentContext(m.imgui);
  ImGuiIO& io = ImGui::GetIO();
  // The font atlas may be shared with a renderer of another GL context.
  io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(m.fontTexture)));
  io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
  io.DeltaTime = 1.0f / 60.0f;
  ImGui::NewFrame();
}

}  // namespace

std::uint64_t layOutUi(GlRenderer::Impl& m, const std::vector<Canvas*>& canvases, int width,
                       int height, const Image* skip) {
  newUiFrame(m, width, height);
  m.paintedCameraImage = false;
  UiPainter painter{m, static_cast<float>(height), ImGui::GetBackgroundDrawList(), skip, 1.0f, {},
                    0};
  for (Canvas* c : canvases) painter.canvas(c->object(), c->scaleFactor());
  ImGui::Render();
  batchPieces(*painter.list, painter.itemStarts);
  std::uint64_t h = kDigestStart;
  const int size[2] = {width, height};
  h = mix(h, size, sizeof size);
  if (const ImDrawData* data = ImGui::GetDrawData())
    for (int l = 0; l < data->CmdListsCount; ++l) {
      const ImDrawList& list = *data->CmdLists[l];
      h = mix(h, list.VtxBuffer.Data,
              static_cast<size_t>(list.VtxBuffer.Size) * sizeof(ImDrawVert));
      h = mix(h, list.IdxBuffer.Data, static_cast<size_t>(list.IdxBuffer.Size) * sizeof(ImDrawIdx));
      for (const ImDrawCmd& cmd : list.CmdBuffer) {
        const void* parts[] = {cmd.TextureId, reinterpret_cast<const void*>(cmd.UserCallback)};
        h = mix(h, parts, sizeof parts);
        h = mix(h, &cmd.ClipRect, sizeof cmd.ClipRect);
        const unsigned counts[] = {cmd.ElemCount, cmd.IdxOffset, cmd.VtxOffset};
        h = mix(h, counts, sizeof counts);
      }
    }
  return h | 1u;
}

void drawUi(GlRenderer::Impl& m, RenderStats& stats, const std::vector<Canvas*>& canvases,
            int width, int height, const Image* skip) {
  if (canvases.empty()) return;
  layOutUi(m, canvases, width, height, skip);
  drawImGuiData(m, stats, width, height);
}

void drawPlainLayer(GlRenderer::Impl& m, RenderStats& stats, const Color& color, int width,
                    int height) {
  newUiFrame(m, width, height);
  const ImTextureID white = reinterpret_cast<ImTextureID>(static_cast<intptr_t>(m.whiteTexture));
  ImGui::GetBackgroundDrawList()->AddImage(
      white, ImVec2(0, 0), ImVec2(static_cast<float>(width), static_cast<float>(height)),
      ImVec2(0, 0), ImVec2(1, 1), imColor(color, 1.0f));
  ImGui::Render();
  drawImGuiData(m, stats, width, height);
}

std::pair<int, const Image*> topDim(const std::vector<Canvas*>& canvases, int width, int height) {
  for (int i = static_cast<int>(canvases.size()) - 1; i >= 0; --i) {
    const Image* img = firstImage(canvases[static_cast<size_t>(i)]->object());
    if (!img || img->sprite || img->renderTexture || img->type == ImageType::Filled) continue;
    Vec2 lo, hi;
    if (uprightRect(*img, lo, hi) && wholeScreen(lo, hi, width, height)) return {i, img};
  }
  return {-1, nullptr};
}

float textWidth(const GlRenderer::Impl& m, const std::string& text, float fontSize) {
  return m.font ? m.font->CalcTextSizeA(fontSize, 1e9f, 0.0f, text.c_str()).x : 0.0f;
}

}  // namespace eng::gl
