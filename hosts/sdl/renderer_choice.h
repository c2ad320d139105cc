// renderer_choice.h - whether an SDL renderer really draws on a GPU.
//
//   GpuProbe probe = ProbeForGpu();   // before SDL's video starts in this process
//   if (probe.gpu) ... SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) ...
//
//   char what[128];
//   bool gpu = RendererOnGpu(renderer, what, sizeof what);
//   // what: "opengl on Mesa Intel(R) UHD Graphics 620 (KBL GT2)"
//   IsSoftwareRasterizer("llvmpipe (LLVM 15.0.6, 256 bits)");  // true
//
// A probe that crashes, or hangs for ProbeSeconds, ends only the child: it
// counts as no GPU.
//
// SDL calls its OpenGL renderers accelerated whatever draws behind them. On a
// machine without a GPU (a VM, a remote desktop, CI's virtual display) that is
// a software rasterizer such as Mesa's llvmpipe, which runs every pass of the
// renderer over the whole window on the CPU, in many threads. So a renderer
// counts as a GPU only when SDL reports it accelerated and not software, and,
// for the OpenGL renderers, when the OpenGL driver's own renderer string is not
// one of the known software rasterizers. An OpenGL renderer whose string cannot
// be read does not count. The other renderers (Direct3D, Metal) count as SDL
// reports them.
//
// Finding out means starting the OpenGL driver, and a software one, once
// started, keeps its threads (dozens) and its code (tens of megabytes) until
// the process ends. So where the system can fork, ProbeForGpu asks in a child
// process that starts SDL's video, tries the renderer on a hidden window, tells
// the answer through a pipe and ends; nothing it loads stays in this process.
// Elsewhere it asks in this process and stops SDL's video again.
#pragma once

#include <SDL.h>

#include <cstddef>

struct GpuProbe {
    bool gpu;        // SDL's accelerated renderer is on a real GPU
    char what[160];  // the renderer found, as RendererOnGpu names it, or why none
};

// Call while SDL's video is not started in this process. SDL's hints set so
// far apply. A child that has not answered within ProbeSeconds is ended, and
// counts as no GPU.
GpuProbe ProbeForGpu();
inline constexpr int ProbeSeconds = 10;

// Fills what (size bytes) with the renderer's name and, for OpenGL, the
// driver's renderer string. Call right after SDL_CreateRenderer, on the same
// thread, while the renderer's OpenGL context is the current one.
bool RendererOnGpu(SDL_Renderer* renderer, char* what, size_t size);

// An OpenGL renderer string (GL_RENDERER) of a rasterizer that runs on the CPU.
bool IsSoftwareRasterizer(const char* glRenderer);
