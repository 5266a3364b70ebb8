#pragma once
// The boot of the instrument: the controller's firmware from Intel HEX text, and the three
// kinds of DSP program (boot records for an FX2 instrument, hex words for an EZ-USB one, a
// byte stream sent before re-enumeration). Images are found by TFirmwareImage.
//
// Each loader reads and checks its whole image before it sends anything, so a malformed
// image never leaves a half-loaded instrument behind. Each returns whether every request
// succeeded; when the image is missing or malformed, `problem` (when given) says so, and
// it stays empty for a refused request or a failed read-back.

#include <string>

#include "platform/UsbTransport.h"

// Demonstration: marks the firmware as loaded; otherwise DownloadControllerFirmware.
bool LoadControllerFirmware(TUsbHandle handle, const std::string& name, std::string* problem = nullptr);
// CPU held in reset, one anchor download per HEX line, CPU released. An image without a
// data byte is refused like a malformed one.
bool DownloadControllerFirmware(TUsbHandle handle, const std::string& name, std::string* problem = nullptr);

// Demonstration: true. By the row's DSP kind: none (0) and the boot stream (2, which
// loads only before re-enumeration) send nothing and keep the running DSP: true; boot
// records or hex program (1): LoadDspBootRecords on an FX2 row, otherwise
// LoadDspHexProgram.
bool LoadDspProgram(TUsbHandle handle, const std::string& name, std::string* problem = nullptr);
// Boot begin, the records in pieces of up to 128 words, the read-back, then the start.
bool LoadDspBootRecords(TUsbHandle handle, const std::string& name, std::string* problem = nullptr);
// Reads back every record that is sent and compares it.
bool VerifyDspBootRecords(TUsbHandle handle, const std::string& name, std::string* problem = nullptr);
// Boot begin, the blocks in writes of up to 21 words, then the configured start word at 0.
bool LoadDspHexProgram(TUsbHandle handle, const std::string& name, std::string* problem = nullptr);

// The user's boot stream that replaces the built-in one: "dsp9281.ldr" in the program's
// folder.
std::string DefaultBootStreamFile();
// Demonstration: marks the firmware as loaded. Otherwise the bytes of `preferredFile` when
// it exists, else of the image `name`, in writes of up to 1024 bytes, and an empty write at
// the end when the last one was whole. False for an empty stream or one of 65536 bytes or
// more (the problem names its size).
bool LoadDspBootStream(TUsbHandle handle, const std::string& name, std::string* problem = nullptr,
                       const std::string& preferredFile = DefaultBootStreamFile());

// Limits of the images.
inline constexpr int MaxBootRecordWords = 2500;
inline constexpr int BootRecordPieceWords = 128;
inline constexpr int HexWordsPerWrite = 21;
inline constexpr int BootStreamPieceBytes = 1024;
