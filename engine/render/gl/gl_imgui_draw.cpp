// ImGui's draw data (the painted UI) drawn with GL: one draw per command,
// clipped by its scissor rectangle.
#include <cstdint>

#include <imgui.h>

#include "engine/render/gl/gl_internal.h"

namespace eng::gl {

// Expects ImGui's finished draw data for this frame and does nothing without it. Blending,
// scissoring and the vertex array are reset at the end, but culling and depth testing stay off for
// whoever draws next.
void drawImGuiData(GlRenderer::Impl& m, RenderStats& stats, int width, int height) {
  ImDrawData* data = ImGui::GetDrawData();
  if (!data) return;
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  // Alpha has its own factors so that the target's coverage adds up: 0.5 over an opaque 1 stays 1,
  // where the colour factors would give 0.75.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_SCISSOR_TEST);
  const std::array<float, 16> proj = uiProjection(width, height);
  // Three programs: textured, plain colour (the white texture: nothing to
  // read), and outlined text (between the painter's markers).
  for (gl::Program* p : {&m.uiOutlineProgram, &m.uiSolidProgram, &m.uiProgram}) {
    glUseProgram(p->id());
    glUniformMatrix4fv(p->uniform("uProj"), 1, GL_FALSE, proj.data());
    glUniform1i(p->uniform("uTex"), 0);
  }
  glUseProgram(m.uiOutlineProgram.id());
  // 0.06 x 64 = 3.84 texels, turned into texture coordinates.
  glUniform2f(m.uiOutlineProgram.uniform("uOutlineUV"), kOutlineTexels * m.fontTexel.x,
              kOutlineTexels * m.fontTexel.y);
  // Starts at 0 so the first command binds its program; after that only a change does.
  GLuint program = 0;
  auto use = [&](GLuint p) {
    if (p != program) glUseProgram(program = p);
  };
  // Bound before the loop because the index buffer binding belongs to the vertex array.
  glBindVertexArray(m.uiVao);
  for (int n = 0; n < data->CmdListsCount; ++n) {
    const ImDrawList* cmd = data->CmdLists[n];
    glBindBuffer(GL_ARRAY_BUFFER, m.uiVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(cmd->VtxBuffer.Size) * sizeof(ImDrawVert),
                 cmd->VtxBuffer.Data, GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.uiIbo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(cmd->IdxBuffer.Size) * sizeof(ImDrawIdx),
                 cmd->IdxBuffer.Data, GL_STREAM_DRAW);
    for (const ImDrawCmd& c : cmd->CmdBuffer) {
      if (c.UserCallback) continue;
      const auto id = reinterpret_cast<intptr_t>(c.GetTexID());
      // The mark is a bit above the texture's name: bit 30 plus 5 means outlined text from texture
      // 5.
      const bool outlined = (id & kOutlinedTexture) != 0;
      const auto tex = static_cast<GLuint>(id & ~kOutlinedTexture);
      use(outlined                ? m.uiOutlineProgram.id()
          : tex == m.whiteTexture ? m.uiSolidProgram.id()
                                  : m.uiProgram.id());
      // The clip rectangle is in the frame's pixels; the buffer may be smaller.
      const Vec2 k = m.drawScale;
      // ClipRect holds left, top, right and bottom from the top, while GL counts from the bottom.
      // At height 960 and scale 0.5, a clip from 100 to 300 starts at (960 - 300) x 0.5 = 330 and
      // is 100 high.
      glScissor(static_cast<GLint>(c.ClipRect.x * k.x),
                static_cast<GLint>((static_cast<float>(height) - c.ClipRect.w) * k.y),
                static_cast<GLsizei>((c.ClipRect.z - c.ClipRect.x) * k.x),
                static_cast<GLsizei>((c.ClipRect.w - c.ClipRect.y) * k.y));
      glActiveTexture(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_2D, tex);
      // IdxOffset counts indices, but GL wants bytes into the bound index buffer.
      glDrawElements(
          GL_TRIANGLES, static_cast<GLsizei>(c.ElemCount),
          sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
          reinterpret_cast<void*>(static_cast<intptr_t>(c.IdxOffset * sizeof(ImDrawIdx))));
      ++stats.drawCalls;
      ++stats.uiDrawCalls;
    }
  }
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glBindVertexArray(0);
}

}  // namespace eng::gl
