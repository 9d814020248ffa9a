// Window capture on Windows: Windows.Graphics.Capture over Direct3D 11.
//
// A free-threaded frame pool of two buffers is polled from the capture
// thread (no frame-arrived handler, no dispatcher queue); a fresh frame is
// copied through one staging texture into main memory. The WinRT entry
// points and the device wrapper are looked up at run time, so a system
// without them (an older Windows, or Wine) still runs the program and only
// capture reports why it cannot start.

#include <d3d11.h>
#include <dxgi.h>
#include <roapi.h>
#include <windows.h>
#include <winstring.h>

#include <cstring>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/capture_interfaces_win32.h"
#include "platform/window_capture.h"
#include "platform/window_capture_stand_in.h"
#include "platform/windows_text.h"

namespace platform {

namespace {

constexpr const char* kNoDirect3D = "Direct3D 11 is unavailable.";
constexpr const char* kNoCaptureContext = "Direct3D 11 did not provide a capture context.";
constexpr const char* kNoCaptureBuffer = "Windows could not allocate a capture buffer.";

// Guards `g_stand_in`, which `use_capture_stand_in` replaces and `WindowCapture::open` copies.
// Hold it just for that assignment or copy, not while the function runs.
std::mutex g_stand_in_mutex;
std::function<std::unique_ptr<CaptureStandIn>(const GameWindow&)> g_stand_in;

HWND hwnd_of(WindowHandle handle) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(handle)); }

// A reference to a COM or WinRT object, released with its owner.
template <typename Interface>
class Ref {
  public:
    Ref() = default;
    Ref(Ref&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    Ref& operator=(Ref&& other) noexcept {
        // Without this check, moving a reference onto itself would release the object and leave
        // the owner empty.
        if (this != &other) {
            reset();
            m_object = std::exchange(other.m_object, nullptr);
        }
        return *this;
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() { reset(); }

    Interface* get() const { return m_object; }
    Interface* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    // For out-parameters: whatever is held is released first, because the callee overwrites the
    // pointer without looking at it. The reference the callee hands back then belongs to this
    // object, so no further AddRef is needed.
    Interface** put() {
        reset();
        return &m_object;
    }
    void** put_void() { return reinterpret_cast<void**>(put()); }
    void reset() {
        // The member is emptied before the call to Release, so nothing that runs during the
        // release can find the old pointer here and release it twice.
        if (m_object != nullptr) wgc::as_unknown(std::exchange(m_object, nullptr))->Release();
    }

  private:
    Interface* m_object = nullptr;
};

// QueryInterface adds a reference on success, and `out` owns it; `object` keeps its own. `object`
// must not be null, whereas `out` may hold something already, which `put_void` lets go.
template <typename Wanted, typename Interface>
HRESULT query(Interface* object, const GUID& iid, Ref<Wanted>& out) {
    return wgc::as_unknown(object)->QueryInterface(iid, out.put_void());
}

// The WinRT runtime's entry points in combase.dll.
struct WinRt {
    using Initialize = HRESULT(WINAPI*)(RO_INIT_TYPE);
    using Uninitialize = void(WINAPI*)();
    using GetFactory = HRESULT(WINAPI*)(HSTRING, REFIID, void**);
    using CreateString = HRESULT(WINAPI*)(const wchar_t*, UINT32, HSTRING*);
    using DeleteString = HRESULT(WINAPI*)(HSTRING);

    Initialize initialize = nullptr;
    Uninitialize uninitialize = nullptr;
    GetFactory get_factory = nullptr;
    CreateString create_string = nullptr;
    DeleteString delete_string = nullptr;
    // Kept apart from `wrap_missing` because the two are checked at different steps of
    // `SystemFeed::open`: this one before any WinRT call, the other just before the device is
    // wrapped.
    HRESULT missing = S_OK;  // why one of the above is missing
    wgc::CreateDirect3D11DeviceFromDXGIDeviceFn wrap_device = nullptr;
    HRESULT wrap_missing = S_OK;
};

template <typename Function>
void look_up(HMODULE module, const char* name, Function& out, HRESULT& missing) {
    FARPROC found = module != nullptr ? GetProcAddress(module, name) : nullptr;
    if (found == nullptr) {
        // A last error of 0 would turn into S_OK and make the entry look present, hence the
        // fallback code.
        if (missing == S_OK) missing = HRESULT_FROM_WIN32(GetLastError() != 0 ? GetLastError() : ERROR_PROC_NOT_FOUND);
        return;
    }
    out = reinterpret_cast<Function>(reinterpret_cast<void*>(found));
}

const WinRt& winrt() {
    // Looked up once, on the first call, and the language makes that initialisation thread-safe.
    // Failures are remembered as well: a later session gets the same table and the same reason
    // without another attempt.
    static const WinRt entries = [] {
        WinRt e;
        // Both stay loaded for the life of the process.
        HMODULE combase = LoadLibraryExW(L"combase.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        look_up(combase, "RoInitialize", e.initialize, e.missing);
        look_up(combase, "RoUninitialize", e.uninitialize, e.missing);
        look_up(combase, "RoGetActivationFactory", e.get_factory, e.missing);
        look_up(combase, "WindowsCreateString", e.create_string, e.missing);
        look_up(combase, "WindowsDeleteString", e.delete_string, e.missing);
        HMODULE d3d11 = LoadLibraryExW(L"d3d11.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        look_up(d3d11, "CreateDirect3D11DeviceFromDXGIDevice", e.wrap_device, e.wrap_missing);
        return e;
    }();
    return entries;
}

// Needs `missing` to be S_OK and WinRT to be initialised on this thread, since the entry points
// are called without a check; `SystemFeed::open` sees to both before its first use.
template <typename Interface>
HRESULT activation_factory(const wchar_t* class_name, const GUID& iid, Ref<Interface>& out) {
    const WinRt& rt = winrt();
    HSTRING name = nullptr;
    HRESULT result = rt.create_string(class_name, static_cast<UINT32>(std::wcslen(class_name)), &name);
    if (FAILED(result)) return result;
    result = rt.get_factory(name, iid, out.put_void());
    // Deleted before the result is looked at, so the string is freed whether or not the factory
    // was found.
    rt.delete_string(name);
    return result;
}

// A fresh frame's rows into a tightly packed buffer: `width` x 4 bytes a
// row, the source's padding left out, as many whole rows as the buffer
// holds.
void copy_rows(const std::uint8_t* source, std::size_t row_pitch, std::uint32_t width, std::uint32_t height,
               std::span<std::uint8_t> destination) {
    // With a width of 100 and a pitch of 512, a row is 400 bytes: row 2 is read at offset 1024 and
    // written at 800. The width must not be 0, as the next line divides by the row size; sessions
    // start at 2 pixels a side.
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
    const std::size_t rows = std::min<std::size_t>(height, destination.size() / row_bytes);
    for (std::size_t row = 0; row < rows; ++row)
        std::memcpy(destination.data() + row * row_bytes, source + row * row_pitch, row_bytes);
}

// What hands fresh frames over: the system's pool, or a test's stand-in.
class FrameFeed {
  public:
    // The order `next_frame` keeps: `take`, and after it returned true `content_size`, perhaps
    // `copy`, then `drop`. The middle two rely on a taken frame and do not check for one.
    virtual ~FrameFeed() = default;
    virtual core::Result<void> start() = 0;
    // Takes the pool's next frame; a failed attempt counts as no frame.
    virtual bool take() = 0;
    virtual core::Result<FrameSize> content_size() = 0;
    virtual core::Result<void> copy(std::span<std::uint8_t> destination) = 0;
    // Gives the taken frame back to the pool.
    virtual void drop() = 0;
};

class StandInFeed final : public FrameFeed {
  public:
    explicit StandInFeed(std::unique_ptr<CaptureStandIn> stand_in) : m_stand_in(std::move(stand_in)) {}
    core::Result<FrameSize> item_size() { return m_stand_in->item_size(); }
    core::Result<void> start() override { return m_stand_in->start(); }
    bool take() override {
        auto frame = m_stand_in->next_frame();
        // An error and an unchanged window look the same to the caller: both mean no frame on this
        // turn.
        if (!frame.ok() || !*frame) return false;
        m_frame = **frame;
        return true;
    }
    core::Result<FrameSize> content_size() override { return m_frame->content; }
    core::Result<void> copy(std::span<std::uint8_t> destination) override {
        copy_rows(m_frame->bytes.data(), m_frame->row_pitch, m_frame->content.width, m_frame->content.height,
                  destination);
        return core::success();
    }
    void drop() override { m_frame.reset(); }

  private:
    std::unique_ptr<CaptureStandIn> m_stand_in;
    std::optional<CaptureStandIn::Frame> m_frame;
};

// The system's capture of one window.
class SystemFeed final : public FrameFeed {
  public:
    SystemFeed() = default;
    SystemFeed(const SystemFeed&) = delete;
    SystemFeed& operator=(const SystemFeed&) = delete;
    ~SystemFeed() override {
        // Ending the capture: the session, then the pool; failures change
        // nothing at this point. A set-up that failed half-way only lets go
        // of what it made.
        m_frame.reset();
        // Set at the very end of `open`, so a set-up that stopped early skips the two Close calls
        // and merely releases its references.
        if (m_open) {
            close(m_session.get());
            close(m_pool.get());
        }
        // These resets cannot be left to the members' own destructors: those run after this body,
        // and the WinRT objects would then be released after the runtime had been uninitialised.
        m_texture.reset();
        m_context.reset();
        m_session.reset();
        m_pool.reset();
        if (m_winrt_started) winrt().uninitialize();
    }

    core::Result<FrameSize> open(HWND window);
    core::Result<void> start() override {
        if (HRESULT result = m_session->vtbl->StartCapture(m_session.get()); FAILED(result))
            return hresult_error(result);
        return core::success();
    }
    bool take() override {
        HRESULT result = m_pool->vtbl->TryGetNextFrame(m_pool.get(), m_frame.put());
        // The call can succeed and still hand over null when the pool has nothing new, so both the
        // result and the pointer are tested.
        return SUCCEEDED(result) && m_frame;
    }
    core::Result<FrameSize> content_size() override {
        wgc::SizeInt32 size{};
        if (HRESULT result = m_frame->vtbl->get_ContentSize(m_frame.get(), &size); FAILED(result))
            return hresult_error(result);
        // A negative side becomes 0 rather than wrapping round: -1 would otherwise read as
        // 4294967295. A side of 0 never equals the session's size, so such a frame is reported but
        // not copied.
        return FrameSize{static_cast<std::uint32_t>(size.Width < 0 ? 0 : size.Width),
                         static_cast<std::uint32_t>(size.Height < 0 ? 0 : size.Height)};
    }
    core::Result<void> copy(std::span<std::uint8_t> destination) override;
    void drop() override {
        // Close returns the buffer to the pool at once. With two buffers in the pool, frames kept
        // open would soon leave the system nothing to draw new ones into.
        close(m_frame.get());
        m_frame.reset();
    }

  private:
    // Closes an object through its IClosable interface, if it has one. The reference itself stays
    // with the caller, who still has to release it, and a failed Close is ignored.
    template <typename Interface>
    static void close(Interface* object) {
        if (object == nullptr) return;
        Ref<wgc::IClosable> closable;
        if (SUCCEEDED(query(object, wgc::kIidClosable, closable)) && closable)
            (void)closable->vtbl->Close(closable.get());
    }

    // Tells the destructor whether this object owes a matching uninitialise call; it stays false
    // when initialising failed.
    bool m_winrt_started = false;
    bool m_open = false;
    // Released in reverse: the frame first, WinRT last.
    Ref<wgc::IDirect3D11CaptureFramePool> m_pool;
    Ref<wgc::IGraphicsCaptureSession> m_session;
    Ref<ID3D11DeviceContext> m_context;
    Ref<ID3D11Texture2D> m_texture;
    Ref<wgc::IDirect3D11CaptureFrame> m_frame;
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
};

core::Result<FrameSize> SystemFeed::open(HWND window) {
    const WinRt& rt = winrt();
    if (rt.missing != S_OK) return hresult_error(rt.missing);
    // Fails when the thread was already set up as single-threaded. Success, even on a thread
    // initialised before, has to be balanced by one uninitialise call on the same thread, which is
    // why the flag is set right after.
    if (HRESULT result = rt.initialize(RO_INIT_MULTITHREADED); FAILED(result)) return hresult_error(result);
    m_winrt_started = true;

    {
        Ref<wgc::IGraphicsCaptureSessionStatics> statics;
        if (HRESULT result =
                activation_factory(wgc::kClassGraphicsCaptureSession, wgc::kIidGraphicsCaptureSessionStatics, statics);
            FAILED(result))
            return hresult_error(result);
        wgc::WinRtBool supported = 0;
        if (HRESULT result = statics->vtbl->IsSupported(statics.get(), &supported); FAILED(result))
            return hresult_error(result);
        if (supported == 0) return core::Error{kCaptureUnavailable};
    }

    Ref<wgc::IGraphicsCaptureItem> item;
    {
        Ref<wgc::IGraphicsCaptureItemInterop> interop;
        if (HRESULT result =
                activation_factory(wgc::kClassGraphicsCaptureItem, wgc::kIidGraphicsCaptureItemInterop, interop);
            FAILED(result))
            return hresult_error(result);
        if (HRESULT result =
                interop->vtbl->CreateForWindow(interop.get(), window, wgc::kIidGraphicsCaptureItem, item.put_void());
            FAILED(result))
            return hresult_error(result);
        if (!item) return core::Error{kCaptureUnavailable};
    }

    wgc::SizeInt32 size{};
    if (HRESULT result = item->vtbl->get_Size(item.get(), &size); FAILED(result)) return hresult_error(result);
    // Negative sides are refused before the casts, which would turn them into huge numbers. The
    // size accepted here is used for the pool, the staging texture and the copied box, so the
    // three agree.
    if (size.Width < 0 || size.Height < 0 ||
        !capture_size_supported(static_cast<std::uint32_t>(size.Width), static_cast<std::uint32_t>(size.Height)))
        return core::Error{kCaptureSizeOutOfRange};
    m_width = static_cast<std::uint32_t>(size.Width);
    m_height = static_cast<std::uint32_t>(size.Height);

    Ref<ID3D11Device> device;
    // The device stays local while its immediate context is kept as a member: objects made from a
    // Direct3D device hold it alive, so nothing here needs the device itself after `open`.
    if (HRESULT result = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT,
                                           nullptr, 0, D3D11_SDK_VERSION, device.put(), nullptr, m_context.put());
        FAILED(result))
        return hresult_error(result);
    if (!device) return core::Error{kNoDirect3D};
    if (!m_context) return core::Error{kNoCaptureContext};

    // The frame pool takes a WinRT device, not a Direct3D one. The way there has three steps: the
    // device's DXGI interface, the wrapper made around it, and the wrapper's IDirect3DDevice
    // interface.
    Ref<wgc::IDirect3DDevice> winrt_device;
    {
        Ref<IUnknown> dxgi;
        if (HRESULT result = query(device.get(), wgc::kIidDxgiDevice, dxgi); FAILED(result))
            return hresult_error(result);
        if (rt.wrap_missing != S_OK) return hresult_error(rt.wrap_missing);
        Ref<IInspectable> wrapped;
        if (HRESULT result = rt.wrap_device(dxgi.get(), wrapped.put()); FAILED(result)) return hresult_error(result);
        if (!wrapped) return hresult_error(E_NOINTERFACE);
        if (HRESULT result = query(wrapped.get(), wgc::kIidDirect3DDevice, winrt_device); FAILED(result))
            return hresult_error(result);
    }

    {
        Ref<wgc::IDirect3D11CaptureFramePoolStatics2> pools;
        if (HRESULT result = activation_factory(wgc::kClassDirect3D11CaptureFramePool,
                                                wgc::kIidDirect3D11CaptureFramePoolStatics2, pools);
            FAILED(result))
            return hresult_error(result);
        // The pool keeps this size for the whole session and is not recreated when the window is
        // resized; `next_frame` notices the new content size and reports it instead.
        if (HRESULT result = pools->vtbl->CreateFreeThreaded(pools.get(), winrt_device.get(),
                                                             wgc::kB8G8R8A8UIntNormalized, 2, size, m_pool.put());
            FAILED(result))
            return hresult_error(result);
    }
    if (HRESULT result = m_pool->vtbl->CreateCaptureSession(m_pool.get(), item.get(), m_session.put()); FAILED(result))
        return hresult_error(result);

    // Without the cursor where the system allows it; the capture goes on
    // with it otherwise.
    {
        Ref<wgc::IGraphicsCaptureSession2> session2;
        if (SUCCEEDED(query(m_session.get(), wgc::kIidGraphicsCaptureSession2, session2)) && session2)
            (void)session2->vtbl->put_IsCursorCaptureEnabled(session2.get(), 0);
    }

    // A staging texture is the kind the processor may map for reading, and it cannot be bound to
    // the pipeline, hence no bind flags. Its format has to match the pool's, because the copy
    // between the two does not convert pixels.
    D3D11_TEXTURE2D_DESC description{};
    description.Width = m_width;
    description.Height = m_height;
    description.MipLevels = 1;
    description.ArraySize = 1;
    description.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    description.SampleDesc.Count = 1;
    description.SampleDesc.Quality = 0;
    description.Usage = D3D11_USAGE_STAGING;
    description.BindFlags = 0;
    description.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    description.MiscFlags = 0;
    if (HRESULT result = device->CreateTexture2D(&description, nullptr, m_texture.put()); FAILED(result))
        return hresult_error(result);
    if (!m_texture) return core::Error{kNoCaptureBuffer};
    // From here on the destructor closes the session and the pool. Any step that can fail belongs
    // above this line.
    m_open = true;
    return FrameSize{m_width, m_height};
}

// Goes from the frame to its surface, from there to the Direct3D texture behind it, then through
// the staging texture into `destination`. The failures all return before the first byte is
// written, so an earlier picture in `destination` survives them.
core::Result<void> SystemFeed::copy(std::span<std::uint8_t> destination) {
    Ref<ID3D11Texture2D> frame_texture;
    {
        Ref<wgc::IDirect3DSurface> surface;
        if (HRESULT result = m_frame->vtbl->get_Surface(m_frame.get(), surface.put()); FAILED(result))
            return hresult_error(result);
        Ref<wgc::IDirect3DDxgiInterfaceAccess> access;
        if (HRESULT result = query(surface.get(), wgc::kIidDirect3DDxgiInterfaceAccess, access); FAILED(result))
            return hresult_error(result);
        if (HRESULT result =
                access->vtbl->GetInterface(access.get(), wgc::kIidD3D11Texture2D, frame_texture.put_void());
            FAILED(result))
            return hresult_error(result);
    }
    // Left, top, front, right, bottom, back. The back must be 1 even for a flat texture: a box
    // without depth is empty and would copy nothing.
    const D3D11_BOX box{0, 0, 0, m_width, m_height, 1};
    m_context->CopySubresourceRegion(m_texture.get(), 0, 0, 0, 0, frame_texture.get(), 0, &box);
    D3D11_MAPPED_SUBRESOURCE mapped{};
    // The copy above is merely queued on the graphics card; mapping without the do-not-wait flag
    // blocks until it has finished.
    if (HRESULT result = m_context->Map(m_texture.get(), 0, D3D11_MAP_READ, 0, &mapped); FAILED(result))
        return hresult_error(result);
    // The driver chooses the pitch, which may exceed the row: 1366 pixels need 5464 bytes, yet
    // rows could lie 5632 bytes apart.
    copy_rows(static_cast<const std::uint8_t*>(mapped.pData), mapped.RowPitch, m_width, m_height, destination);
    // The texture must be unmapped before the next frame can be copied into it.
    m_context->Unmap(m_texture.get(), 0);
    return core::success();
}

// The window's state in the order the capture checks it.
WindowState state_of(HWND window, std::uint32_t pid) {
    DWORD owner = 0;
    // Window handles are reused, so a valid one may by now belong to another program; the process
    // id tells them apart. A handle of no window gives 0 and also counts as OtherProcess, which
    // leaves Gone for a window destroyed between this call and the next.
    if (GetWindowThreadProcessId(window, &owner) == 0 || owner != pid) return WindowState::OtherProcess;
    if (!IsWindow(window)) return WindowState::Gone;
    if (!IsWindowVisible(window)) return WindowState::Hidden;
    // A minimised window still counts as visible to the test above, so it needs this one of its
    // own.
    if (IsIconic(window)) return WindowState::Minimised;
    return WindowState::Usable;
}

}  // namespace

void use_capture_stand_in(std::function<std::unique_ptr<CaptureStandIn>(const GameWindow&)> make) {
    std::lock_guard lock(g_stand_in_mutex);
    g_stand_in = std::move(make);
}

// Filled by `open` and complete once a `WindowCapture` exists: `feed` is then set and `pixels` has
// its final length. `taken` turns true with the first copied frame and stays so.
struct WindowCapture::State {
    HWND window = nullptr;
    std::uint32_t pid = 0;
    FrameSize size;
    std::unique_ptr<FrameFeed> feed;
    std::vector<std::uint8_t> pixels;
    bool taken = false;
};

WindowCapture::WindowCapture(std::unique_ptr<State> state) : m_state(std::move(state)) {}
// Defined here, where `State` is complete; the header merely declares it, and the unique_ptr could
// not delete it there.
WindowCapture::~WindowCapture() = default;

FrameSize WindowCapture::size() const { return m_state->size; }

core::Result<std::unique_ptr<WindowCapture>> WindowCapture::open(const GameWindow& game) {
    auto state = std::make_unique<State>();
    state->window = hwnd_of(game.window);
    state->pid = game.pid;
    // Nothing of Direct3D or WinRT is made for a window that is not the
    // game's any more.
    if (state->window == nullptr || state_of(state->window, state->pid) != WindowState::Usable)
        return core::Error{kCaptureUnavailable};

    std::function<std::unique_ptr<CaptureStandIn>(const GameWindow&)> make_stand_in;
    {
        std::lock_guard lock(g_stand_in_mutex);
        // Copied so that the function runs after the lock is released. It may then take its time,
        // or call `use_capture_stand_in` itself, without blocking on this mutex.
        make_stand_in = g_stand_in;
    }
    if (make_stand_in) {
        auto feed = std::make_unique<StandInFeed>(make_stand_in(game));
        state->size = TRY(feed->item_size());
        if (!capture_size_supported(state->size.width, state->size.height)) return core::Error{kCaptureSizeOutOfRange};
        state->feed = std::move(feed);
    } else {
        auto feed = std::make_unique<SystemFeed>();
        state->size = TRY(feed->open(state->window));
        state->feed = std::move(feed);
    }
    // Four bytes a pixel: 1920 x 1080 takes 8,294,400 bytes. The buffer is not resized afterwards,
    // so spans from `pixels` keep pointing at the right memory while the session lives.
    state->pixels.assign(static_cast<std::size_t>(state->size.width) * state->size.height * 4, 0);
    // The constructor is private, which puts it out of reach of make_unique.
    return std::unique_ptr<WindowCapture>(new WindowCapture(std::move(state)));
}

core::Result<void> WindowCapture::start() { return m_state->feed->start(); }

WindowState WindowCapture::window_state() { return state_of(m_state->window, m_state->pid); }

// Takes one frame from the feed, compares its size with the session's, and copies it if they
// match. Once `take` has succeeded, each way out passes through `drop`, error or not, so that the
// pool gets its buffer back; a new return in between must do the same.
core::Result<std::optional<FrameSize>> WindowCapture::next_frame() {
    State& s = *m_state;
    if (!s.feed->take()) return std::optional<FrameSize>();
    auto content = s.feed->content_size();
    if (!content) {
        s.feed->drop();
        return content.take_error();
    }
    // A frame of another size is left as it is: the loop ends the capture.
    if (*content == s.size) {
        if (auto copied = s.feed->copy(s.pixels); !copied) {
            s.feed->drop();
            return copied.take_error();
        }
        // Set after a successful copy and not by a frame of another size, so `pixels` goes on
        // showing the last frame that fitted.
        s.taken = true;
    }
    s.feed->drop();
    return std::optional<FrameSize>(*content);
}

std::span<const std::uint8_t> WindowCapture::pixels() const {
    if (!m_state->taken) return {};
    return m_state->pixels;
}

// One buffer only: the frame is copied out of the staging texture anyway,
// and a sink copies it once more into its queue.
void WindowCapture::allow_buffers(std::size_t) {}

// The next frame is written over the same buffer, so a promise that its bytes stay put could not
// be kept.
std::shared_ptr<const void> WindowCapture::hold_frame() { return nullptr; }

core::Result<void> WindowCapture::copy_frame(std::span<std::uint8_t> buffer) {
    const auto shown = pixels();
    // The shorter of the two lengths bounds the copy. Before the first frame `shown` is empty, and
    // `buffer` keeps what it held.
    std::memcpy(buffer.data(), shown.data(), std::min(buffer.size(), shown.size()));
    return core::success();
}

}  // namespace platform
