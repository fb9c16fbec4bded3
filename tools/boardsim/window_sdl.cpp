/*
 * Shows the simulated screen in an SDL window and turns host key events into console keystrokes.
 * Open creates the window only when a display is named in the environment; Run then repeats Pump,
 * which drains the event queue and draws one frame, and moves virtual time forward between frames.
 * Without SDL2 at build time, Open is all that remains and returns nullptr.
 */
#include "window.h"

#include <cstdlib>

#ifdef BOARDSIM_HAVE_SDL2
#include <SDL2/SDL.h>

#include "uefi/protocols/simple_text_in.h"

namespace boardsim {
namespace {

// 33,333,333 ns, which Run shortens to a delay of 33 whole milliseconds; drawing time comes on
// top.
constexpr uint64_t kFrameNs = 1000000000ull / 30;

// One host key and the UEFI key it becomes: either a scan code with character 0, or scan code 0
// with a character.
struct KeyMap {
  SDL_Keycode key;
  UINT16 scan;
  CHAR16 ch;
};

constexpr KeyMap kKeys[] = {
    {SDLK_UP, SCAN_UP, 0},           {SDLK_DOWN, SCAN_DOWN, 0},
    {SDLK_RIGHT, SCAN_RIGHT, 0},     {SDLK_LEFT, SCAN_LEFT, 0},
    {SDLK_HOME, SCAN_HOME, 0},       {SDLK_END, SCAN_END, 0},
    {SDLK_INSERT, SCAN_INSERT, 0},   {SDLK_DELETE, SCAN_DELETE, 0},
    {SDLK_PAGEUP, SCAN_PAGE_UP, 0},  {SDLK_PAGEDOWN, SCAN_PAGE_DOWN, 0},
    {SDLK_F1, SCAN_F1, 0},           {SDLK_F2, SCAN_F2, 0},
    {SDLK_F3, SCAN_F3, 0},           {SDLK_F4, SCAN_F4, 0},
    {SDLK_F5, SCAN_F5, 0},           {SDLK_F6, SCAN_F6, 0},
    {SDLK_F7, SCAN_F7, 0},           {SDLK_F8, SCAN_F8, 0},
    {SDLK_F9, SCAN_F9, 0},           {SDLK_F10, SCAN_F10, 0},
    {SDLK_F11, SCAN_F11, 0},         {SDLK_F12, SCAN_F12, 0},
    {SDLK_ESCAPE, SCAN_ESC, 0},      {SDLK_RETURN, 0, u'\r'},
    {SDLK_TAB, 0, u'\t'},            {SDLK_BACKSPACE, 0, u'\b'},
};

// Translates SDL's modifier bits to the UEFI shift state, keeping left and right apart. Caps Lock,
// Num Lock and the GUI keys are dropped; no modifier gives 0.
UINT32 Modifiers(uint16_t mod) {
  UINT32 m = 0;
  if (mod & KMOD_LSHIFT) m |= EFI_LEFT_SHIFT_PRESSED;
  if (mod & KMOD_RSHIFT) m |= EFI_RIGHT_SHIFT_PRESSED;
  if (mod & KMOD_LCTRL) m |= EFI_LEFT_CONTROL_PRESSED;
  if (mod & KMOD_RCTRL) m |= EFI_RIGHT_CONTROL_PRESSED;
  if (mod & KMOD_LALT) m |= EFI_LEFT_ALT_PRESSED;
  if (mod & KMOD_RALT) m |= EFI_RIGHT_ALT_PRESSED;
  return m;
}

// Owns the SDL window, renderer and texture, and SDL itself, whose shutdown is in the destructor.
// The graphics output is only referenced and must outlive the window.
class SdlWindow final : public Window {
 public:
  explicit SdlWindow(host::GraphicsOutput &graphics) : graphics_(graphics) {}
  // Frees in reverse order of creation, since destroying a renderer also frees its textures. The
  // null checks let it clean up after a Create that stopped halfway.
  ~SdlWindow() override {
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
  }

  bool Create() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
    window_ = SDL_CreateWindow("boardsim", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               1280, 720, SDL_WINDOW_RESIZABLE);
    if (!window_) return false;
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    return renderer_ != nullptr;
  }

  void Run(host::VirtualClock &clock, host::ConsoleDevices &console) override {
    // Virtual time keeps in step with the wall clock: a firmware wait that ran ahead (a
    // stall) is caught up by the wall clock before time moves again.
    const uint64_t wall_start = SDL_GetTicks64(), virtual_start = clock.NowNs();
    while (Pump(console)) {
      // If a firmware wait moved the clock 200 ms ahead while 50 ms of wall time passed, the
      // target is 50 ms and the clock stands still until the wall clock passes 200 ms.
      uint64_t target = virtual_start + (SDL_GetTicks64() - wall_start) * 1000000ull;
      if (target > clock.NowNs()) clock.AdvanceTo(target);
      SDL_Delay((uint32_t)(kFrameNs / 1000000));
    }
  }

  // Empties the whole event queue before drawing, so several keys pressed within one frame all
  // arrive. A quit event returns at once, without drawing or handling what is still queued.
  bool Pump(host::ConsoleDevices &console) override {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_QUIT) return false;
      if (e.type == SDL_KEYDOWN) Key(console, e.key.keysym);
      // Text events carry UTF-8; a first byte of 0x80 or more starts a character outside ASCII and
      // is dropped. Shift needs no modifier here, as the text already reflects it.
      if (e.type == SDL_TEXTINPUT && e.text.text[0] > 0x1F && (unsigned char)e.text.text[0] < 0x80)
        console.Keys().Type(0, (CHAR16)e.text.text[0]);
    }
    Present();
    return true;
  }

 private:
  // Handles keys from the table and Ctrl or Alt combinations. A plain letter matches neither case
  // and is left to its text event, so it is not typed twice. Ctrl+C arrives as 'c' with the
  // control modifier, not as character 3.
  void Key(host::ConsoleDevices &console, const SDL_Keysym &k) {
    for (const KeyMap &m : kKeys)
      if (m.key == k.sym) {
        console.Keys().Type(m.scan, m.ch, Modifiers(k.mod));
        return;
      }
    // Printable keys with Ctrl or Alt held do not produce text input events.
    if ((k.mod & (KMOD_CTRL | KMOD_ALT)) && k.sym >= 0x20 && k.sym < 0x7F)
      console.Keys().Type(0, (CHAR16)k.sym, Modifiers(k.mod));
  }

  void Present() {
    uint32_t w = graphics_.Width(), h = graphics_.Height();
    if (w == 0 || h == 0) return;
    // The texture has the firmware's resolution, so a mode change needs a new one. If creation
    // fails, the null texture makes the next frame try again.
    if (!texture_ || w != tex_w_ || h != tex_h_) {
      if (texture_) SDL_DestroyTexture(texture_);
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                   SDL_TEXTUREACCESS_STREAMING, (int)w, (int)h);
      tex_w_ = w, tex_h_ = h;
      if (!texture_) return;
    }
    host::PixelImage image = graphics_.Capture();
    // The pitch is four bytes per pixel without padding, 4096 for a width of 1024, so the captured
    // rows must be packed the same way.
    SDL_UpdateTexture(texture_, nullptr, image.pixels.data(), (int)(w * 4));
    SDL_RenderClear(renderer_);
    // Null rectangles stretch the whole picture over the whole window, whatever the proportions of
    // either.
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
  }

  host::GraphicsOutput &graphics_;
  SDL_Window *window_ = nullptr;
  SDL_Renderer *renderer_ = nullptr;
  SDL_Texture *texture_ = nullptr;
  uint32_t tex_w_ = 0, tex_h_ = 0;
};

}  // namespace

// An empty variable counts as unset. When Create fails, the unique pointer's destructor releases
// whatever was already made.
std::unique_ptr<Window> Window::Open(host::GraphicsOutput &graphics) {
  const char *display = std::getenv("DISPLAY");
  const char *wayland = std::getenv("WAYLAND_DISPLAY");
  if ((!display || !*display) && (!wayland || !*wayland)) return nullptr;
  auto w = std::make_unique<SdlWindow>(graphics);
  if (!w->Create()) return nullptr;
  return w;
}

}  // namespace boardsim

#else

namespace boardsim {
std::unique_ptr<Window> Window::Open(host::GraphicsOutput &) { return nullptr; }
}  // namespace boardsim

#endif
