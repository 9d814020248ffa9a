/*
 * Decodes PNG bytes into an Image and encodes a Surface as PNG through GDI+, with in-memory COM
 * streams on both sides. Loading checks the header, decodes from a stream and copies the pixels
 * into an independent bitmap before the stream is released. Encoding wraps the surface's pixels in
 * a bitmap, saves that into a growing stream with the encoder png_encoder finds, and reads the
 * stream back into a vector. Both entry points call ensure_gdiplus before they use any GDI+
 * object.
 */
#include "paint/png.h"

// clang-format off
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>
#include <shlwapi.h>
// clang-format on

#include <cstring>
#include <limits>
#include <memory>

#include "core/system_words.h"
#include "paint/painter_win32.h"

namespace paint {

Image::Image() = default;
Image::Image(std::unique_ptr<Native> native) : m_native(std::move(native)) {}
Image::Image(Image&& other) noexcept = default;
Image& Image::operator=(Image&& other) noexcept = default;
Image::~Image() = default;

std::int32_t Image::width() const { return m_native ? static_cast<std::int32_t>(m_native->bitmap->GetWidth()) : 0; }
std::int32_t Image::height() const { return m_native ? static_cast<std::int32_t>(m_native->bitmap->GetHeight()) : 0; }

// GDI+'s UnknownImageFormat.
core::Error png_format_error() { return graphics_error(Gdiplus::UnknownImageFormat); }

namespace {

struct StreamRelease {
    void operator()(IStream* stream) const { stream->Release(); }
};
using StreamPtr = std::unique_ptr<IStream, StreamRelease>;

// Copies the pixels of `source`, converted to PARGB, into a bitmap that owns
// them: GDI+ reads an image from its stream lazily, and a copy leaves no
// stream to keep alive.
core::Result<Image> owned_pargb_copy(Gdiplus::Bitmap& source) {
    const auto width = static_cast<INT>(source.GetWidth());
    const auto height = static_cast<INT>(source.GetHeight());
    // GetWidth and GetHeight return 0 on failure, and a value above INT_MAX would turn negative in
    // the cast; both end here.
    if (width <= 0 || height <= 0) return png_format_error();
    auto copy = std::make_unique<Gdiplus::Bitmap>(width, height, PixelFormat32bppPARGB);
    if (copy->GetLastStatus() != Gdiplus::Ok) return graphics_error(copy->GetLastStatus());
    Gdiplus::Rect whole(0, 0, width, height);
    Gdiplus::BitmapData from{};
    Gdiplus::Status status = source.LockBits(&whole, Gdiplus::ImageLockModeRead, PixelFormat32bppPARGB, &from);
    if (status != Gdiplus::Ok) return graphics_error(status);
    Gdiplus::BitmapData to{};
    status = copy->LockBits(&whole, Gdiplus::ImageLockModeWrite, PixelFormat32bppPARGB, &to);
    if (status != Gdiplus::Ok) {
        // The source is locked already, so this exit has to unlock it; the earlier ones hold no
        // lock.
        source.UnlockBits(&from);
        return graphics_error(status);
    }
    const auto row = static_cast<std::size_t>(width) * 4;
    // Rows are copied one by one because each bitmap has its own stride, which may be negative for
    // bottom-up data; the signed offset keeps that working. At width 3 a row is 12 bytes.
    for (INT y = 0; y < height; ++y)
        std::memcpy(static_cast<std::uint8_t*>(to.Scan0) + static_cast<std::ptrdiff_t>(y) * to.Stride,
                    static_cast<const std::uint8_t*>(from.Scan0) + static_cast<std::ptrdiff_t>(y) * from.Stride, row);
    // Unlocking is what commits the written pixels to the copy, so it comes before the bitmap is
    // handed on.
    copy->UnlockBits(&to);
    source.UnlockBits(&from);
    return detail::adopt_image(copy.release());
}

// The installed PNG encoder, looked up by its MIME type.
bool png_encoder(CLSID& clsid) {
    UINT count = 0;
    UINT size = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &size) != Gdiplus::Ok || size == 0) return false;
    // size is in bytes and covers the records as well as the strings they point to, so the buffer
    // has to outlive the MimeType reads.
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[size]);
    if (!buffer) return false;
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.get());
    if (Gdiplus::GetImageEncoders(count, size, codecs) != Gdiplus::Ok) return false;
    for (UINT i = 0; i < count; ++i) {
        if (codecs[i].MimeType && std::wcscmp(codecs[i].MimeType, L"image/png") == 0) {
            clsid = codecs[i].Clsid;
            return true;
        }
    }
    return false;
}

}  // namespace

core::Result<Image> load_png_from_memory(std::span<const std::uint8_t> bytes) {
    // The stream takes 32-bit lengths; larger input is no artwork of ours.
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max())
        return core::Error{"Could not open the embedded Ostrel artwork."};
    if (!detail::ensure_gdiplus()) return graphics_error(Gdiplus::GdiplusNotInitialized);
    TRY(check_png_header(bytes));
    StreamPtr stream(SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size())));
    if (!stream) return core::Error{"Could not open the embedded Ostrel artwork."};
    // Declared after stream and so destroyed before it, which keeps the stream alive for as long
    // as the bitmap may read it.
    std::unique_ptr<Gdiplus::Bitmap> decoded(Gdiplus::Bitmap::FromStream(stream.get()));
    if (!decoded) return graphics_error(Gdiplus::OutOfMemory);
    if (decoded->GetLastStatus() != Gdiplus::Ok) return graphics_error(decoded->GetLastStatus());
    return owned_pargb_copy(*decoded);
}

core::Result<std::vector<std::uint8_t>> encode_png(const Surface& surface) {
    if (!detail::ensure_gdiplus()) return graphics_error(Gdiplus::GdiplusNotInitialized);
    CLSID clsid;
    // clsid is set only when this returns true, so it is not read before the check.
    if (!png_encoder(clsid)) return graphics_error(Gdiplus::FileNotFound);
    // GDI+ reads the pixels through a bitmap over the same memory; it writes
    // nothing into them.
    Gdiplus::Bitmap view(surface.width(), surface.height(), surface.stride(), PixelFormat32bppPARGB,
                         const_cast<BYTE*>(surface.data()));
    if (view.GetLastStatus() != Gdiplus::Ok) return graphics_error(view.GetLastStatus());
    // The one picture the program encodes is the drawn signature: the
    // stream's own failures are told in its words.
    StreamPtr stream(SHCreateMemStream(nullptr, 0));
    if (!stream) return core::Error{core::kSystemWords.signature_not_prepared};
    const Gdiplus::Status status = view.Save(stream.get(), &clsid, nullptr);
    if (status != Gdiplus::Ok) return graphics_error(status);
    STATSTG stat{};
    if (FAILED(stream->Stat(&stat, STATFLAG_NONAME))) return graphics_error(Gdiplus::Win32Error);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(stat.cbSize.QuadPart));
    const LARGE_INTEGER start{};
    ULONG read = 0;
    // Save moves the stream's position, so without going back to the start the read would not
    // begin at the first byte.
    if (FAILED(stream->Seek(start, STREAM_SEEK_SET, nullptr)) ||
        FAILED(stream->Read(out.data(), static_cast<ULONG>(out.size()), &read)))
        return graphics_error(Gdiplus::Win32Error);
    // Read can succeed with fewer bytes than asked for; a partial PNG is refused.
    if (read != out.size()) return core::Error{core::kSystemWords.signature_incomplete};
    return out;
}

}  // namespace paint
