/*
 * Seals and opens byte strings with AES-256-GCM through OpenSSL's EVP calls, under one key held in
 * a file. Sealing and opening both fetch the key through read_key, which checks the opened file's
 * kind, size, owner and mode before reading it; sealing alone goes on to create_key when the file
 * does not exist. Both then run the same sequence: key and nonce, associated data, the text in
 * pieces, and last the tag. Failures travel back as a ProtectionFailure, where Mismatch is kept
 * for sealed data that does not fit and Other covers the key file, system calls and OpenSSL.
 */
#include "platform/data_protection.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fmt/format.h>
#include <memory>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs.h"
#include "platform/random.h"
#include "platform/read_only_file.h"

namespace platform {

namespace {

// Stored as the first sealed byte and also fed in as associated data, so changing it makes
// existing sealed data unreadable.
constexpr std::uint8_t sealed_format = 1;
constexpr std::size_t nonce_bytes = 12;
constexpr std::size_t tag_bytes = 16;
// Callers size by the header's constant while the offsets here come from these two; 1 + 12 + 16 =
// 29 must hold on both sides.
static_assert(protection_overhead_bytes == 1 + nonce_bytes + tag_bytes);

// Wiped when it goes, so the key does not linger in freed memory.
struct Key {
    std::array<std::uint8_t, protection_key_bytes> bytes{};
    Key() = default;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    // Moving an array copies it, so the source is wiped here at once instead of holding a second
    // copy until its destructor runs.
    Key(Key&& other) noexcept : bytes(other.bytes) { OPENSSL_cleanse(other.bytes.data(), other.bytes.size()); }
    ~Key() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

ProtectionFailure other(std::string cause) { return {ProtectionFailure::Kind::Other, std::move(cause)}; }

ProtectionFailure mismatch() {
    return {ProtectionFailure::Kind::Mismatch, "the data was changed, or sealed with another key or for another use"};
}

// The platform's sentences end in " (system error N: text)."; a cause keeps
// what is inside the parentheses and says which file it was.
ProtectionFailure system_failure(std::string_view step, const std::filesystem::path& path, int code) {
    return other(fmt::format("{} {}: system error {}: {}", step, path.string(), code, std::strerror(code)));
}

// Reports the oldest queued OpenSSL error and clears the rest, so that a later failure on this
// thread does not pick up a stale one. With an empty queue the sentence simply ends after the
// step.
ProtectionFailure openssl_failure(std::string_view step) {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    char text[256] = {};
    if (code != 0) ERR_error_string_n(code, text, sizeof text);
    return other(fmt::format("OpenSSL could not {}{}{}", step, code != 0 ? ": " : "", text));
}

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

// Tells an absent key file apart from every other failure, which ProtectionFailure cannot do: both
// are Kind::Other there.
enum class KeyLookup { Found, Missing, Failed };

// The key opens every saved report of this user: it is theirs alone. A key
// someone else owns is not used; one that group or others may read (a copy,
// a restore, a chmod) is closed to them again.
ProtectionResult<void> keep_key_to_owner(const ReadOnlyFile& opened, const std::filesystem::path& key_file) {
    // The size check comes before any read, so a short or overlong file is refused rather than
    // used in part.
    if (opened.kind != FileKind::Regular || opened.size != protection_key_bytes) {
        return other(fmt::format("the key file {} is not a {}-byte file", key_file.string(), protection_key_bytes));
    }
    // Owner and mode are taken from the open descriptor, not the path, so the file checked and
    // restricted is the very one read afterwards, even if the path is replaced meanwhile.
    struct stat info {};
    if (::fstat(opened.file.fd(), &info) != 0) return system_failure("could not examine", key_file, errno);
    if (info.st_uid != ::geteuid()) {
        return other(fmt::format("the key file {} belongs to another user", key_file.string()));
    }
    // Mode 0644 & 077 gives 044, so the file is set to 0600; 0600 & 077 gives 0 and nothing is
    // changed. If the mode cannot be tightened, the key is not used.
    if ((info.st_mode & 077) != 0 && ::fchmod(opened.file.fd(), 0600) != 0) {
        return system_failure("could not restrict to this user", key_file, errno);
    }
    return {};
}

ProtectionResult<Key> read_key(const std::filesystem::path& key_file, KeyLookup& lookup) {
    // Set first so that each early return below reports Failed unless it says otherwise. Missing
    // is what allows a new key to be made, so it must stand for ENOENT alone, not for a key that
    // exists but cannot be read.
    lookup = KeyLookup::Failed;
    auto opened = open_read_only(key_file);
    if (!opened) {
        const int code = opened.error().system_code;
        if (code == ENOENT) {
            lookup = KeyLookup::Missing;
            return other(fmt::format("there is no key file {}", key_file.string()));
        }
        return system_failure("could not open", key_file, code);
    }
    TRY(keep_key_to_owner(*opened, key_file));
    Key key;
    auto read = read_exact_at(opened->file, 0, key.bytes);
    if (!read) return system_failure("could not read", key_file, read.error().system_code);
    lookup = KeyLookup::Found;
    return key;
}

// ".{uuid}.tmp", the form of every temporary file of ours, so the
// start-up sweep removes one left by a crash.
std::string temporary_name() {
    std::array<std::uint8_t, 16> random{};
    fill_random(random);
    // These two lines set the version and variant bits of a random (version 4) UUID: a byte 6 of
    // 0xab becomes 0x4b, and a byte 8 of 0xff becomes 0xbf.
    random[6] = static_cast<std::uint8_t>((random[6] & 0x0f) | 0x40);
    random[8] = static_cast<std::uint8_t>((random[8] & 0x3f) | 0x80);
    std::string name = ".";
    for (std::size_t i = 0; i < random.size(); ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 give the usual 8-4-4-4-12 grouping of hex digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) name += '-';
        name += fmt::format("{:02x}", random[i]);
    }
    return name + ".tmp";
}

// Writes, flushes and closes the whole key under a temporary name before it gets its real one, so
// a reader of key_file does not meet a half-written key. The temporary file lies in the same
// folder, which keeps the move a plain rename within one file system.
ProtectionResult<Key> create_key(const std::filesystem::path& key_file) {
    const std::filesystem::path folder = key_file.parent_path();
    if (auto made = platform::create_directories(folder); !made) {
        return system_failure("could not create the folder", folder, made.error().system_code);
    }
    Key key;
    fill_random(key.bytes);
    const std::filesystem::path temporary = folder / temporary_name();
    auto file = create_new_file(temporary);
    if (!file) return system_failure("could not create", temporary, file.error().system_code);
    // Removes the temporary file, which may already hold key bytes, before reporting. The error
    // code is passed in by value, so the removal cannot disturb it.
    auto fail = [&](std::string_view step, const std::filesystem::path& path, int code) {
        (void)remove_file(temporary);
        return system_failure(step, path, code);
    };
    const std::string_view bytes(reinterpret_cast<const char*>(key.bytes.data()), key.bytes.size());
    if (auto written = write_all(*file, bytes, temporary); !written) {
        return fail("could not write", temporary, written.error().system_code);
    }
    if (auto synced = sync_file(*file, temporary); !synced) {
        return fail("could not flush", temporary, synced.error().system_code);
    }
    if (auto closed = file->close(); !closed) return fail("could not close", temporary, closed.error().system_code);
    if (auto moved = rename_no_replace(temporary, key_file); !moved) {
        const int code = moved.error().system_code;
        (void)remove_file(temporary);
        if (code != EEXIST) return system_failure("could not move the new key to", key_file, code);
        // Another first use got there first: its key is the key.
        KeyLookup lookup;
        // This result is final: if the file has vanished again, the failure is returned and no
        // second creation is tried.
        return read_key(key_file, lookup);
    }
    // Makes the new name itself durable before anything is sealed under the key; data sealed with
    // a key lost in a crash could not be opened. On failure the key file stays in place, and the
    // next call reads it.
    if (auto synced = sync_directory(folder); !synced) {
        return system_failure("could not flush the folder", folder, synced.error().system_code);
    }
    return key;
}

ProtectionResult<Key> key_for_protecting(const std::filesystem::path& key_file) {
    KeyLookup lookup;
    auto key = read_key(key_file, lookup);
    // Any failure other than Missing is returned as it is, so an unreadable or foreign key file
    // does not lead to a new key.
    if (lookup == KeyLookup::Missing) return create_key(key_file);
    return key;
}

// EVP lengths are ints; feed large inputs in pieces.
constexpr std::size_t update_piece = std::size_t{1} << 30;

// Sealing and opening must build the same bytes, or the tag does not match: "ab" becomes the three
// bytes 0x01, 'a', 'b'.
std::string associated_data(std::string_view associated) {
    std::string data(1, static_cast<char>(sealed_format));
    data.append(associated);
    return data;
}

}  // namespace

ProtectionResult<void> restrict_protection_key(const std::filesystem::path& key_file) {
    auto opened = open_read_only(key_file);
    if (!opened) {
        const int code = opened.error().system_code;
        // With no key file there is nothing to restrict, so this counts as success.
        if (code == ENOENT) return {};
        return system_failure("could not open", key_file, code);
    }
    return keep_key_to_owner(*opened, key_file);
}

ProtectionResult<std::vector<std::uint8_t>> protect_for_user(const std::filesystem::path& key_file,
                                                             std::span<const std::uint8_t> data,
                                                             std::string_view associated) {
    auto key = key_for_protecting(key_file);
    if (!key) return key.take_error();

    // Allocated at full size before pointers into it are taken, since growing it later would leave
    // them dangling. For 100 bytes of data it holds 129: the format at 0, the nonce at 1 to 12,
    // the cipher text at 13 to 112 and the tag at 113 to 128.
    std::vector<std::uint8_t> sealed(protection_overhead_bytes + data.size());
    sealed[0] = sealed_format;
    std::uint8_t* nonce = sealed.data() + 1;
    std::uint8_t* cipher_text = nonce + nonce_bytes;
    // Each call draws a fresh nonce, because GCM loses its protection when a nonce repeats under
    // the same key.
    fill_random(std::span<std::uint8_t>(nonce, nonce_bytes));

    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context) return openssl_failure("start the cipher");
    if (EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key->bytes.data(), nonce) != 1) {
        return openssl_failure("start the cipher");
    }
    const std::string aad = associated_data(associated);
    int length = 0;
    // A null output pointer tells EVP that this input is associated data: authenticated, not
    // encrypted. It has to go in before the first piece of text.
    if (EVP_EncryptUpdate(context.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(aad.data()),
                          static_cast<int>(aad.size())) != 1) {
        return openssl_failure("bind the associated data");
    }
    std::size_t done = 0;
    // GCM yields as many bytes as it is given, so done tracks input and output alike. 2.5 GiB goes
    // through as 1, 1 and 0.5 GiB; empty data skips the loop and still gets a tag.
    while (done < data.size()) {
        const std::size_t piece = std::min(update_piece, data.size() - done);
        if (EVP_EncryptUpdate(context.get(), cipher_text + done, &length, data.data() + done,
                              static_cast<int>(piece)) != 1) {
            return openssl_failure("encrypt");
        }
        done += static_cast<std::size_t>(length);
    }
    // Adds no bytes in GCM but completes the tag, which can be fetched only after it.
    if (EVP_EncryptFinal_ex(context.get(), cipher_text + done, &length) != 1) return openssl_failure("encrypt");
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(tag_bytes),
                            cipher_text + data.size()) != 1) {
        return openssl_failure("finish the tag");
    }
    return sealed;
}

ProtectionResult<std::vector<std::uint8_t>> unprotect_for_user(const std::filesystem::path& key_file,
                                                               std::span<const std::uint8_t> sealed,
                                                               std::string_view associated) {
    // Checked before the key is read, so data that is too short or of another format is a Mismatch
    // even when no key file exists. The length check also keeps the subtraction below from
    // wrapping: 29 bytes is the minimum and means empty data.
    if (sealed.size() < protection_overhead_bytes || sealed[0] != sealed_format) return mismatch();
    KeyLookup lookup;
    // A missing key ends the call with the failure from read_key; lookup is not consulted, since
    // opening does not create one.
    auto key = read_key(key_file, lookup);
    if (!key) return key.take_error();

    const std::uint8_t* nonce = sealed.data() + 1;
    const std::uint8_t* cipher_text = nonce + nonce_bytes;
    const std::size_t cipher_size = sealed.size() - protection_overhead_bytes;
    // The tag is only known good at the end: nothing decrypted leaves here
    // before that, and a failure wipes it.
    std::vector<std::uint8_t> data(cipher_size);
    auto wipe = [&] { OPENSSL_cleanse(data.data(), data.size()); };

    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context) return openssl_failure("start the cipher");
    if (EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key->bytes.data(), nonce) != 1) {
        return openssl_failure("start the cipher");
    }
    const std::string aad = associated_data(associated);
    int length = 0;
    if (EVP_DecryptUpdate(context.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(aad.data()),
                          static_cast<int>(aad.size())) != 1) {
        return openssl_failure("bind the associated data");
    }
    std::size_t done = 0;
    while (done < cipher_size) {
        const std::size_t piece = std::min(update_piece, cipher_size - done);
        if (EVP_DecryptUpdate(context.get(), data.data() + done, &length, cipher_text + done,
                              static_cast<int>(piece)) != 1) {
            wipe();
            return openssl_failure("decrypt");
        }
        done += static_cast<std::size_t>(length);
    }
    // The control call takes a non-const pointer, so the tag is copied out of the read-only input.
    // It must be set before the final step, which compares it.
    std::array<std::uint8_t, tag_bytes> tag{};
    std::memcpy(tag.data(), cipher_text + cipher_size, tag_bytes);
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tag_bytes), tag.data()) != 1) {
        wipe();
        return openssl_failure("check the tag");
    }
    // The tag comparison happens here: a changed byte, another key or other associated data all
    // fail alike, hence the single Mismatch answer.
    if (EVP_DecryptFinal_ex(context.get(), data.data() + done, &length) != 1) {
        wipe();
        // Drops anything the failed comparison queued, so it does not surface in a later,
        // unrelated openssl_failure.
        ERR_clear_error();
        return mismatch();
    }
    return data;
}

}  // namespace platform
