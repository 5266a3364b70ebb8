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
// row), some 420,000 rows; the program writes a row in 140 to 200 bytes: the largest table
// it wrote, 419,000 rows, measured 77.8 MiB. A 10^5-row table takes about 14 MB.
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
// widest number form is about 2.3 MB; files made by other tools hold more points and wider
// numbers: a two-port file of 200,001 points from another tool measured 41.6 MiB, which
// this bound takes 1.5 times over.
inline constexpr std::uint64_t MaxTouchstoneFileBytes = 64 * MiB;
// A state: the largest one made from outside measured 175,903,695 bytes (167.8 MiB): 16
// channels of 16 traces at 10,001 points, a full two-port calibration on every channel,
// every trace memorised and a 3-row limit table on every trace, saved with everything
// (CDST). A state carries every trace's whole limit and ripple tables, so a state with
// large tables can pass any bound: the state save keeps this bound too and refuses such a
// state, keeping the old file, rather than write one the recall would refuse.
inline constexpr std::uint64_t MaxStateFileBytes = 256 * MiB;
// The program's own settings, setup, configuration and report files, which no client names.
inline constexpr std::uint64_t MaxSettingsFileBytes = 64 * MiB;
// A firmware image of the instrument (a few hundred KB) and an EEPROM backup (160 KB).
inline constexpr std::uint64_t MaxFirmwareImageFileBytes = 16 * MiB;
inline constexpr std::uint64_t MaxEepromBackupFileBytes = 1 * MiB;
// MMEMory.COPY copies any of the files above, through the kernel and never through memory
// whole: a file larger than every reader takes is of no use to the program. The state's
// bound is the largest of them.
inline constexpr std::uint64_t MaxCopiedFileBytes = MaxStateFileBytes;
static_assert(MaxCopiedFileBytes >= MaxLimitTableFileBytes && MaxCopiedFileBytes >= MaxTouchstoneFileBytes &&
              MaxCopiedFileBytes >= MaxSettingsFileBytes && MaxCopiedFileBytes >= MaxLossTableFileBytes);
