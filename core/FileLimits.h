#pragma once
// The largest file each reader takes, in bytes: a larger one is refused before a byte of it
// is read, so a huge or sparse file named by a client costs neither the memory nor the time
// it would take to read. Each bound is the largest file the program itself writes in that
// format with room to spare; a table's rows are bounded by nothing else, so these are
// also what bounds them.

#include <cstdint>

inline constexpr std::uint64_t KiB = 1024;
inline constexpr std::uint64_t MiB = 1024 * KiB;

// A limit table: a remote set brings at most one frame (16 MiB of 8-byte doubles, five per
// row), some 420,000 rows; the program writes a row in 140 to 200 bytes, so at most some
// 84 MB. A 10^5-row table takes about 14 MB.
inline constexpr std::uint64_t MaxLimitTableFileBytes = 128 * MiB;
// A ripple table: at most 12 bands come in remotely or from the keys (about 2 KB); loads
// believe counts up to a sweep's most points, 10001 rows, about 1.5 MB.
inline constexpr std::uint64_t MaxRippleTableFileBytes = 4 * MiB;
// A segment table: at most 201 segments of a few keys each, some 40 KB.
inline constexpr std::uint64_t MaxSegmentTableFileBytes = 1 * MiB;
// A calibration kit: 11 standards of a few dozen keys each, a few KB.
inline constexpr std::uint64_t MaxCalKitFileBytes = 1 * MiB;
// A loss table: at most 100,000 rows of two keys, some 9 MB.
inline constexpr std::uint64_t MaxLossTableFileBytes = 32 * MiB;
// Fixture and Touchstone files: a two-port file of a sweep's most points (10001) in the
// widest number form is about 2.3 MB; files made by other tools often hold more points.
inline constexpr std::uint64_t MaxTouchstoneFileBytes = 32 * MiB;
// A state: 16 channels of 10001 points with their calibration, every trace's data and
// memory and limit tables come to some 500 MB.
inline constexpr std::uint64_t MaxStateFileBytes = 1024 * MiB;
// The program's own settings, setup, configuration and report files, which no client names.
inline constexpr std::uint64_t MaxSettingsFileBytes = 64 * MiB;
// A firmware image of the instrument (a few hundred KB) and an EEPROM backup (160 KB).
inline constexpr std::uint64_t MaxFirmwareImageFileBytes = 16 * MiB;
inline constexpr std::uint64_t MaxEepromBackupFileBytes = 1 * MiB;
// MMEMory.COPY copies any of the files above, through the kernel and never through memory
// whole: a file larger than every reader takes is of no use to the program.
inline constexpr std::uint64_t MaxCopiedFileBytes = MaxStateFileBytes;
