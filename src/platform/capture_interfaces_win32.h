#pragma once
// Our own declarations of the Windows.Graphics.Capture and Direct3D 11
// interop interfaces that window capture calls; the mingw-w64 headers have
// none of them. Each interface is an object whose first member points at
// its table of methods, written out slot by slot, so that the slot of every
// method can be checked against the published order below: a wrong slot
// calls the wrong method, which only real Windows would show.
//
// WinRT interfaces begin with IInspectable's six slots; classic COM
// interfaces with IUnknown's three. Every method is __stdcall and returns an
// HRESULT (AddRef and Release a count). Only `window_capture_win32.cpp`
// includes this.

// clang-format off
#include <windows.h>
#include <inspectable.h>
#include <unknwn.h>
// clang-format on

#include <cstddef>
#include <cstdint>

namespace platform::wgc {

// Values passed by value exactly as the system lays them out: an 8-byte
// struct travels in one register on x64, two ints would not.
struct SizeInt32 {
    std::int32_t Width;
    std::int32_t Height;
};
struct TimeSpan {
    std::int64_t Duration;  // 100 ns ticks
};
struct EventToken {
    std::int64_t value;
};
// DirectXPixelFormat (a 32-bit enum mirroring DXGI_FORMAT).
using PixelFormat = std::int32_t;
inline constexpr PixelFormat kB8G8R8A8UIntNormalized = 87;
// The WinRT Boolean is one byte, not the four-byte BOOL.
using WinRtBool = unsigned char;

static_assert(sizeof(SizeInt32) == 8 && sizeof(TimeSpan) == 8 && sizeof(EventToken) == 8);
static_assert(sizeof(WinRtBool) == 1 && sizeof(PixelFormat) == 4);

// A slot: a __stdcall method taking the object first.
template <typename Result, typename... Args>
using Method = Result(STDMETHODCALLTYPE*)(Args...);

#define OSTREL_WGC_UNKNOWN_SLOTS(Self)                     \
    Method<HRESULT, Self*, REFIID, void**> QueryInterface; \
    Method<ULONG, Self*> AddRef;                           \
    Method<ULONG, Self*> Release;
#define OSTREL_WGC_INSPECTABLE_SLOTS(Self)                \
    OSTREL_WGC_UNKNOWN_SLOTS(Self)                        \
    Method<HRESULT, Self*, ULONG*, IID**> GetIids;        \
    Method<HRESULT, Self*, HSTRING*> GetRuntimeClassName; \
    Method<HRESULT, Self*, TrustLevel*> GetTrustLevel;

struct IGraphicsCaptureItem;
struct IGraphicsCaptureSession;
struct IDirect3D11CaptureFrame;
struct IDirect3D11CaptureFramePool;
struct IDirect3DDevice;
struct IDirect3DSurface;

// Classic COM, from the GraphicsCaptureItem activation factory.
struct IGraphicsCaptureItemInterop {
    struct Vtbl {
        OSTREL_WGC_UNKNOWN_SLOTS(IGraphicsCaptureItemInterop)
        Method<HRESULT, IGraphicsCaptureItemInterop*, HWND, REFIID, void**> CreateForWindow;
        Method<HRESULT, IGraphicsCaptureItemInterop*, HMONITOR, REFIID, void**> CreateForMonitor;
    };
    const Vtbl* vtbl;
};

struct IGraphicsCaptureItem {
    struct Vtbl {
        OSTREL_WGC_INSPECTABLE_SLOTS(IGraphicsCaptureItem)
        Method<HRESULT, IGraphicsCaptureItem*, HSTRING*> get_DisplayName;
        Method<HRESULT, IGraphicsCaptureItem*, SizeInt32*> get_Size;
        Method<HRESULT, IGraphicsCaptureItem*, IUnknown*, EventToken*> add_Closed;
        Method<HRESULT, IGraphicsCaptureItem*, EventToken> remove_Closed;
    };
    const Vtbl* vtbl;
};

struct IDirect3D11CaptureFramePoolStatics2 {
    struct Vtbl {
        OSTREL_WGC_INSPECTABLE_SLOTS(IDirect3D11CaptureFramePoolStatics2)
        Method<HRESULT, IDirect3D11CaptureFramePoolStatics2*, IDirect3DDevice*, PixelFormat, std::int32_t, SizeInt32,
               IDirect3D11CaptureFramePool**>
            CreateFreeThreaded;
    };
    const Vtbl* vtbl;
};

struct IDirect3D11CaptureFramePool {
    struct Vtbl {
        OSTREL_WGC_INSPECTABLE_SLOTS(IDirect3D11CaptureFramePool)
        Method<HRESULT, IDirect3D11CaptureFramePool*, IDirect3DDevice*, PixelFormat, std::int32_t, SizeInt32> Recreate;
        // S_OK with a null frame when the pool holds nothing new.
        Method<HRESULT, IDirect3D11CaptureFramePool*, IDirect3D11CaptureFrame**> TryGetNextFrame;
        Method<HRESULT, IDirect3D11CaptureFramePool*, IUnknown*, EventToken*> add_FrameArrived;
        Method<HRESULT, IDirect3D11CaptureFramePool*, EventToken> remove_FrameArrived;
        Method<HRESULT, IDirect3D11CaptureFramePool*, IGraphicsCaptureItem*, IGraphicsCaptureSession**>
            CreateCaptureSession;
        Method<HRESULT, IDirect3D11CaptureFramePool*, IInspectable**> get_DispatcherQueue;
    };
    const Vtbl* vtbl;
};

struct IDirect3D11CaptureFrame {
    struct Vtbl {
        OSTREL_WGC_INSPECTABLE_SLOTS(IDirect3D11CaptureFrame)
        Method<HRESULT, IDirect3D11CaptureFrame*, IDirect3DSurface**> get_Surface;
        Method<HRESULT, IDirect3D11CaptureFrame*, TimeSpan*> get_SystemRelativeTime;
        Method<HRESULT, IDirect3D11CaptureFrame*, SizeInt32*> get_ContentSize;
    };
    const Vtbl* vtbl;
};

struct IGraphicsCaptureSession {
    struct Vtbl {
        OSTREL_WGC_INSPECTABLE_SLOTS(IGraphicsCaptureSession)
        Method<HRESULT, IGraphicsCaptureSession*> StartCapture;
    };
    const Vtbl* vtbl;
};

struct IGraphicsCaptureSession2 {
    struct Vtbl {
        OSTREL_WGC_INSPECTABLE_SLOTS(IGraphicsCaptureSession2)
        Method<HRESULT, IGraphicsCaptureSession2*, WinRtBool*> get_IsCursorCaptureEnabled;
        Method<HRESULT, IGraphicsCaptureSession2*, WinRtBool> put_IsCursorCaptureEnabled;
    };
    const Vtbl* vtbl;
};

struct IGraphicsCaptureSessionStatics {
    struct Vtbl {
        OSTREL_WGC_INSPECTABLE_SLOTS(IGraphicsCaptureSessionStatics)
        Method<HRESULT, IGraphicsCaptureSessionStatics*, WinRtBool*> IsSupported;
    };
    const Vtbl* vtbl;
};

struct IClosable {
    struct Vtbl {
        OSTREL_WGC_INSPECTABLE_SLOTS(IClosable)
        Method<HRESULT, IClosable*> Close;
    };
    const Vtbl* vtbl;
};

struct IDirect3DDevice {
    struct Vtbl {
        OSTREL_WGC_INSPECTABLE_SLOTS(IDirect3DDevice)
        Method<HRESULT, IDirect3DDevice*> Trim;
    };
    const Vtbl* vtbl;
};

struct IDirect3DSurface {
    struct Vtbl {
        OSTREL_WGC_INSPECTABLE_SLOTS(IDirect3DSurface)
        Method<HRESULT, IDirect3DSurface*, void*> get_Description;
    };
    const Vtbl* vtbl;
};

// Classic COM: the DXGI object behind a WinRT surface or device.
struct IDirect3DDxgiInterfaceAccess {
    struct Vtbl {
        OSTREL_WGC_UNKNOWN_SLOTS(IDirect3DDxgiInterfaceAccess)
        Method<HRESULT, IDirect3DDxgiInterfaceAccess*, REFIID, void**> GetInterface;
    };
    const Vtbl* vtbl;
};

#undef OSTREL_WGC_INSPECTABLE_SLOTS
#undef OSTREL_WGC_UNKNOWN_SLOTS

// d3d11.dll's wrapper of a DXGI device as a WinRT device (C linkage,
// __stdcall). Looked up at run time: a system without it still starts.
using CreateDirect3D11DeviceFromDXGIDeviceFn = HRESULT(WINAPI*)(IUnknown* dxgi_device, IInspectable** device);

// The interface ids, as the system publishes them.
inline constexpr GUID kIidGraphicsCaptureSessionStatics = {
    0x2224A540, 0x5974, 0x49AA, {0xB2, 0x32, 0x08, 0x82, 0x53, 0x6F, 0x4C, 0xB5}};
inline constexpr GUID kIidGraphicsCaptureItemInterop = {
    0x3628E81B, 0x3CAC, 0x4C60, {0xB7, 0xF4, 0x23, 0xCE, 0x0E, 0x0C, 0x33, 0x56}};
inline constexpr GUID kIidGraphicsCaptureItem = {
    0x79C3F95B, 0x31F7, 0x4EC2, {0xA4, 0x64, 0x63, 0x2E, 0xF5, 0xD3, 0x07, 0x60}};
inline constexpr GUID kIidDirect3D11CaptureFramePoolStatics2 = {
    0x589B103F, 0x6BBC, 0x5DF5, {0xA9, 0x91, 0x02, 0xE2, 0x8B, 0x3B, 0x66, 0xD5}};
inline constexpr GUID kIidGraphicsCaptureSession2 = {
    0x2C39AE40, 0x7D2E, 0x5044, {0x80, 0x4E, 0x8B, 0x67, 0x99, 0xD4, 0xCF, 0x9E}};
inline constexpr GUID kIidDirect3DDevice = {
    0xA37624AB, 0x8D5F, 0x4650, {0x9D, 0x3E, 0x9E, 0xAE, 0x3D, 0x9B, 0xC6, 0x70}};
inline constexpr GUID kIidDirect3DDxgiInterfaceAccess = {
    0xA9B3D012, 0x3DF2, 0x4EE3, {0xB8, 0xD1, 0x86, 0x95, 0xF4, 0x57, 0xD3, 0xC1}};
inline constexpr GUID kIidD3D11Texture2D = {
    0x6F15AAF2, 0xD208, 0x4E89, {0x9A, 0xB4, 0x48, 0x95, 0x35, 0xD3, 0x4F, 0x9C}};
inline constexpr GUID kIidDxgiDevice = {0x54EC77FA, 0x1377, 0x44E6, {0x8C, 0x32, 0x88, 0xFD, 0x5F, 0x44, 0xC8, 0x4C}};
inline constexpr GUID kIidClosable = {0x30D5A829, 0x7FA4, 0x4026, {0x83, 0xBB, 0xD7, 0x5B, 0xAE, 0x4E, 0xA9, 0x9E}};

inline constexpr const wchar_t* kClassGraphicsCaptureSession = L"Windows.Graphics.Capture.GraphicsCaptureSession";
inline constexpr const wchar_t* kClassGraphicsCaptureItem = L"Windows.Graphics.Capture.GraphicsCaptureItem";
inline constexpr const wchar_t* kClassDirect3D11CaptureFramePool =
    L"Windows.Graphics.Capture.Direct3D11CaptureFramePool";

// The published slot of each method (IUnknown 0-2, IInspectable 3-5, then
// the interface's own), and the number of slots of each table.
namespace slots {
constexpr std::size_t of(std::size_t offset) { return offset / sizeof(void*); }
}  // namespace slots

#define OSTREL_WGC_SLOT(Interface, Method, Slot)                          \
    static_assert(slots::of(offsetof(Interface::Vtbl, Method)) == (Slot), \
                  #Interface "::" #Method " is not in slot " #Slot)
#define OSTREL_WGC_SLOTS(Interface, Count)                                                                     \
    static_assert(sizeof(Interface::Vtbl) == (Count) * sizeof(void*), #Interface " has not " #Count " slots"); \
    static_assert(sizeof(Interface) == sizeof(void*))

// The base slots, checked once on one table of each kind; every table
// below starts with the same macro.
OSTREL_WGC_SLOT(IDirect3DDxgiInterfaceAccess, QueryInterface, 0);
OSTREL_WGC_SLOT(IDirect3DDxgiInterfaceAccess, AddRef, 1);
OSTREL_WGC_SLOT(IDirect3DDxgiInterfaceAccess, Release, 2);
OSTREL_WGC_SLOT(IClosable, QueryInterface, 0);
OSTREL_WGC_SLOT(IClosable, Release, 2);
OSTREL_WGC_SLOT(IClosable, GetIids, 3);
OSTREL_WGC_SLOT(IClosable, GetRuntimeClassName, 4);
OSTREL_WGC_SLOT(IClosable, GetTrustLevel, 5);

OSTREL_WGC_SLOT(IGraphicsCaptureItemInterop, CreateForWindow, 3);
OSTREL_WGC_SLOT(IGraphicsCaptureItemInterop, CreateForMonitor, 4);
OSTREL_WGC_SLOTS(IGraphicsCaptureItemInterop, 5);

OSTREL_WGC_SLOT(IGraphicsCaptureItem, get_DisplayName, 6);
OSTREL_WGC_SLOT(IGraphicsCaptureItem, get_Size, 7);
OSTREL_WGC_SLOT(IGraphicsCaptureItem, add_Closed, 8);
OSTREL_WGC_SLOT(IGraphicsCaptureItem, remove_Closed, 9);
OSTREL_WGC_SLOTS(IGraphicsCaptureItem, 10);

OSTREL_WGC_SLOT(IDirect3D11CaptureFramePoolStatics2, CreateFreeThreaded, 6);
OSTREL_WGC_SLOTS(IDirect3D11CaptureFramePoolStatics2, 7);

OSTREL_WGC_SLOT(IDirect3D11CaptureFramePool, Recreate, 6);
OSTREL_WGC_SLOT(IDirect3D11CaptureFramePool, TryGetNextFrame, 7);
OSTREL_WGC_SLOT(IDirect3D11CaptureFramePool, add_FrameArrived, 8);
OSTREL_WGC_SLOT(IDirect3D11CaptureFramePool, remove_FrameArrived, 9);
OSTREL_WGC_SLOT(IDirect3D11CaptureFramePool, CreateCaptureSession, 10);
OSTREL_WGC_SLOT(IDirect3D11CaptureFramePool, get_DispatcherQueue, 11);
OSTREL_WGC_SLOTS(IDirect3D11CaptureFramePool, 12);

OSTREL_WGC_SLOT(IDirect3D11CaptureFrame, get_Surface, 6);
OSTREL_WGC_SLOT(IDirect3D11CaptureFrame, get_SystemRelativeTime, 7);
OSTREL_WGC_SLOT(IDirect3D11CaptureFrame, get_ContentSize, 8);
OSTREL_WGC_SLOTS(IDirect3D11CaptureFrame, 9);

OSTREL_WGC_SLOT(IGraphicsCaptureSession, StartCapture, 6);
OSTREL_WGC_SLOTS(IGraphicsCaptureSession, 7);

OSTREL_WGC_SLOT(IGraphicsCaptureSession2, get_IsCursorCaptureEnabled, 6);
OSTREL_WGC_SLOT(IGraphicsCaptureSession2, put_IsCursorCaptureEnabled, 7);
OSTREL_WGC_SLOTS(IGraphicsCaptureSession2, 8);

OSTREL_WGC_SLOT(IGraphicsCaptureSessionStatics, IsSupported, 6);
OSTREL_WGC_SLOTS(IGraphicsCaptureSessionStatics, 7);

OSTREL_WGC_SLOT(IClosable, Close, 6);
OSTREL_WGC_SLOTS(IClosable, 7);

OSTREL_WGC_SLOT(IDirect3DDevice, Trim, 6);
OSTREL_WGC_SLOTS(IDirect3DDevice, 7);

OSTREL_WGC_SLOT(IDirect3DSurface, get_Description, 6);
OSTREL_WGC_SLOTS(IDirect3DSurface, 7);

OSTREL_WGC_SLOT(IDirect3DDxgiInterfaceAccess, GetInterface, 3);
OSTREL_WGC_SLOTS(IDirect3DDxgiInterfaceAccess, 4);

#undef OSTREL_WGC_SLOTS
#undef OSTREL_WGC_SLOT

// Any of the objects above seen as the IUnknown it is.
template <typename Interface>
IUnknown* as_unknown(Interface* object) {
    return reinterpret_cast<IUnknown*>(object);
}

}  // namespace platform::wgc
