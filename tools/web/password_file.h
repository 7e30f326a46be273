// The sysop's password for the web seat, kept as a salted hash (libsodium's
// Argon2id, crypto_pwhash_str) in a file the sysop makes with
// `vellomar-web passwd FILE`. There is no built-in password: without the file the
// server does not start.
#pragma once

#include <string>

namespace web {

// The hash of `password` (with a fresh salt); empty when libsodium fails.
std::string HashPassword(const std::string& password);
// True when `password` is the one `hash` was made from.
bool VerifyPassword(const std::string& hash, const std::string& password);

// Why `password` is not taken ("" when it is): too short, too long, a line break.
std::string PasswordProblem(const std::string& password);

// Writes `hash` to `path` (owner-only, whole or not at all: a temporary file is
// renamed over it; a stale one left by a run that died is made again). False
// with *error.
bool WritePasswordFile(const std::string& path, const std::string& hash, std::string* error);
// The hash in `path`; false with *error when the file is missing, unsafe
// (read or written by group or others: refused with the chmod that fixes it) or
// holds no hash of ours.
bool ReadPasswordFile(const std::string& path, std::string* hash, std::string* error);

}  // namespace web
