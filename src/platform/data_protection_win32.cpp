// Data protection with DPAPI: sealed for this Windows account, the purpose
// bound as the additional entropy. No key file exists on Windows; the key
// file argument is not used.
#include "platform/data_protection.h"

// clang-format off
#include <windows.h>
#include <dpapi.h>
// clang-format on

#include <fmt/format.h>

namespace platform {

namespace {

DATA_BLOB blob_of(std::span<const std::uint8_t> bytes) {
    return DATA_BLOB{static_cast<DWORD>(bytes.size()), const_cast<BYTE*>(bytes.data())};
}

DATA_BLOB blob_of(std::string_view text) {
    return DATA_BLOB{static_cast<DWORD>(text.size()), reinterpret_cast<BYTE*>(const_cast<char*>(text.data()))};
}

// The output blob, freed (and first wiped) when it goes.
struct OutputBlob {
    DATA_BLOB blob{0, nullptr};
    OutputBlob() = default;
    OutputBlob(const OutputBlob&) = delete;
    OutputBlob& operator=(const OutputBlob&) = delete;
    ~OutputBlob() {
        if (blob.pbData != nullptr) {
            SecureZeroMemory(blob.pbData, blob.cbData);
            LocalFree(blob.pbData);
        }
    }
    std::vector<std::uint8_t> bytes() const { return {blob.pbData, blob.pbData + blob.cbData}; }
};

ProtectionFailure other(std::string_view step, DWORD code) {
    return {ProtectionFailure::Kind::Other, fmt::format("DPAPI could not {}: system error {}", step, code)};
}

bool fits(std::size_t size) { return size <= MAXDWORD; }

}  // namespace

ProtectionResult<std::vector<std::uint8_t>> protect_for_user(const std::filesystem::path&,
                                                             std::span<const std::uint8_t> data,
                                                             std::string_view associated) {
    if (!fits(data.size()) || !fits(associated.size())) return other("protect the data", ERROR_INVALID_PARAMETER);
    DATA_BLOB in = blob_of(data);
    DATA_BLOB entropy = blob_of(associated);
    OutputBlob out;
    if (!CryptProtectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out.blob)) {
        return other("protect the data", GetLastError());
    }
    return out.bytes();
}

ProtectionResult<std::vector<std::uint8_t>> unprotect_for_user(const std::filesystem::path&,
                                                               std::span<const std::uint8_t> sealed,
                                                               std::string_view associated) {
    const ProtectionFailure mismatch{ProtectionFailure::Kind::Mismatch,
                                     "the data was changed, or sealed for another account or another use"};
    if (sealed.empty() || !fits(sealed.size()) || !fits(associated.size())) return mismatch;
    DATA_BLOB in = blob_of(sealed);
    DATA_BLOB entropy = blob_of(associated);
    OutputBlob out;
    if (!CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out.blob)) {
        const DWORD code = GetLastError();
        if (code == ERROR_NOT_ENOUGH_MEMORY || code == ERROR_OUTOFMEMORY) return other("unprotect the data", code);
        // A changed blob, other entropy or another account's blob: DPAPI
        // names these in several ways, all of which mean "not yours".
        return mismatch;
    }
    return out.bytes();
}

// DPAPI keeps the key; there is no file of ours to check.
ProtectionResult<void> restrict_protection_key(const std::filesystem::path&) { return {}; }

}  // namespace platform
