// The UI widgets (images, texts, masks) painted into ImGui's draw lists:
// our event system decides hits, ImGui only draws.
#include <algorithm>
#include <array>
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

struct UiPainter {
  GlRenderer::Impl& m;
  float height;
  ImDrawList* list;
  const Image* skip = nullptr;  // already drawn as the clear colour

  ImVec2 at(Vec2 p) const { return ImVec2(p.x, height - p.y); }

  float scale_ = 1.0f;  // the canvas's scale factor (canvas units to pixels)

  void node(Object& o, float scale) {
    if (!o.activeInHierarchy()) return;
    scale_ = scale;
    const RectTransform* rect = o.getComponent<RectTransform>();
    bool clipped = false;
    if (rect) {
      const auto c = rect->worldCorners();
      for (const auto& comp : o.components()) {
        if (!comp->enabled()) continue;
        if (auto* img = dynamic_cast<Image*>(comp.get()); img && img != skip) image(*img, c);
        if (auto* text = dynamic_cast<Text*>(comp.get())) label(*text, c, scale);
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
    const float alpha = img.effectiveAlpha() / std::max(img.color.a, 1e-6f);
    if (img.effectiveAlpha() <= 0.0f) return;
    float fill = img.type == ImageType::Filled ? std::clamp(img.fillAmount, 0.0f, 1.0f) : 1.0f;
    if (fill <= 0.0f) return;
    // Corners: 0 bottom-left, 1 top-left, 2 top-right, 3 bottom-right; the fill runs from the left.
    const Vec2 br = c[0] + (c[3] - c[0]) * fill, tr = c[1] + (c[2] - c[1]) * fill;
    GLuint tex = m.whiteTexture;
    if (img.renderTexture)
      tex = m.target(img.renderTexture).color;
    else if (img.sprite)
      tex = m.texture(img.sprite);
    const ImTextureID id = reinterpret_cast<ImTextureID>(static_cast<intptr_t>(tex));
    const ImU32 colour = imColor(img.color, alpha);
    if (img.type == ImageType::Sliced && img.sprite && img.sprite->border > 0.0f) {
      sliced(img, c, id, colour, scale_);
      return;
    }
    // Textures are stored bottom row first: v = 0 at the bottom.
    list->AddImageQuad(id, at(c[1]), at(tr), at(br), at(c[0]), ImVec2(0, 1), ImVec2(fill, 1),
                       ImVec2(fill, 0), ImVec2(0, 0), colour);
  }

  /// Nine pieces: the sprite's border stays its size (in canvas units), the
  /// edges stretch along, the middle both ways.
  void sliced(const Image& img, const std::array<Vec2, 4>& c, ImTextureID id, ImU32 colour,
              float canvasScale) {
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
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) {
        if (xs[i + 1] <= xs[i] || ys[j + 1] <= ys[j]) continue;
        list->AddImageQuad(id, point(xs[i], ys[j + 1]), point(xs[i + 1], ys[j + 1]),
                           point(xs[i + 1], ys[j]), point(xs[i], ys[j]), ImVec2(us[i], vs[j + 1]),
                           ImVec2(us[i + 1], vs[j + 1]), ImVec2(us[i + 1], vs[j]),
                           ImVec2(us[i], vs[j]), colour);
      }
  }

  void label(Text& t, const std::array<Vec2, 4>& c, float scale) {
    if (t.text.empty() || t.effectiveAlpha() <= 0.0f) return;
    const float alpha = t.effectiveAlpha() / std::max(t.color.a, 1e-6f);
    const Vec2 lo = glm::min(c[0], c[2]), hi = glm::max(c[0], c[2]);
    const float size = t.fontSize * scale;
    const ImVec2 extent = m.font->CalcTextSizeA(size, 1e9f, 0.0f, t.text.c_str());
    const int a = static_cast<int>(t.alignment);
    const int col = a % 3, row = a / 3;  // 0 left/upper, 1 centre/middle, 2 right/lower
    const float x = col == 0 ? lo.x : col == 1 ? (lo.x + hi.x - extent.x) / 2 : hi.x - extent.x;
    const float topFromBottom = row == 0   ? hi.y
                                : row == 1 ? (lo.y + hi.y + extent.y) / 2
                                           : lo.y + extent.y;
    const ImVec2 pos(x, height - topFromBottom);
    if (t.outline) {
      const float o = std::max(1.0f, size * 0.06f);
      const ImU32 dark = imColor(Color{0.1f, 0.1f, 0.18f, t.color.a * 0.85f}, alpha);
      for (const ImVec2 d :
           {ImVec2(-o, 0), ImVec2(o, 0), ImVec2(0, -o), ImVec2(0, o), ImVec2(o * 0.7f, o * 0.7f)})
        list->AddText(m.font, size, ImVec2(pos.x + d.x, pos.y + d.y), dark, t.text.c_str());
    }
    list->AddText(m.font, size, pos, imColor(t.color, alpha), t.text.c_str());
  }
};

}  // namespace

namespace {
/// The first image met under `o`, depth first, if it is drawn.
const Image* firstImage(const Object& o) {
  if (!o.activeInHierarchy()) return nullptr;
  if (const Image* img = o.getComponent<Image>(); img && img->enabled()) return img;
  for (int i = 0; i < o.childCount(); ++i)
    if (const Image* img = firstImage(*o.child(i))) return img;
  return nullptr;
}
}  // namespace

const Image* backdrop(const std::vector<Canvas*>& canvases, int width, int height) {
  for (Canvas* c : canvases) {
    if (c->sortingOrder >= 0) break;
    const Image* img = firstImage(c->object());
    if (!img || img->sprite || img->renderTexture || img->type == ImageType::Filled ||
        img->effectiveAlpha() < 1.0f)
      return nullptr;
    const RectTransform* rect = img->object().getComponent<RectTransform>();
    if (!rect) return nullptr;
    const auto k = rect->worldCorners();
    const Vec2 lo = glm::min(glm::min(k[0], k[1]), glm::min(k[2], k[3]));
    const Vec2 hi = glm::max(glm::max(k[0], k[1]), glm::max(k[2], k[3]));
    const bool covers =
        lo.x <= 0.5f && lo.y <= 0.5f && hi.x >= width - 0.5f && hi.y >= height - 0.5f;
    return covers ? img : nullptr;
  }
  return nullptr;
}

void drawUi(GlRenderer::Impl& m, RenderStats& stats, const std::vector<Canvas*>& canvases,
            bool behind, int width, int height, const Image* skip) {
  ImGui::SetCurrentContext(m.imgui);
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
  io.DeltaTime = 1.0f / 60.0f;
  ImGui::NewFrame();
  UiPainter painter{m, static_cast<float>(height), ImGui::GetBackgroundDrawList(), skip};
  for (Canvas* c : canvases)
    if ((c->sortingOrder < 0) == behind) painter.node(c->object(), c->scaleFactor());
  ImGui::Render();
  drawImGuiData(m, stats, width, height);
}

float textWidth(const GlRenderer::Impl& m, const std::string& text, float fontSize) {
  return m.font ? m.font->CalcTextSizeA(fontSize, 1e9f, 0.0f, text.c_str()).x : 0.0f;
}

}  // namespace eng::gl
