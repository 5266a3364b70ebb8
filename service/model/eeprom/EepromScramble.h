#pragma once
// The keystream that ties a backup file of the calibration area to the instrument it was
// taken from. The backup and the writer's snapshots both save in that format, so it
// stands apart from either.

#include <cstdint>
#include <span>
#include <string>

// The keystream's seed: the serial read as a decimal number character by character
// (state * 10 + code - '0', modulo 2^32, whatever the character).
std::uint32_t BackupKeySeed(const std::string& serial);

// Scrambles (or unscrambles: the same operation) the bytes in file order: before each
// byte the state becomes state * BackupKeyMultiplier + (state >> 16) + BackupKeyAddend
// modulo 2^32, then the byte is xored with the state's low byte.
inline constexpr std::uint32_t BackupKeyMultiplier = 1664525;
inline constexpr std::uint32_t BackupKeyAddend = 1013904223;
void ScrambleBackup(std::span<std::uint8_t> bytes, const std::string& serial);
