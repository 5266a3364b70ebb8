/*
 * Defines the wire vocabulary of VXI-11, instrument control over ONC RPC, as constants, plain
 * structures and free functions. A call's program and procedure number pick the decoder, which
 * fills a caller-owned structure; once the work is done, an encoder builds the reply. The write
 * and docmd structures hold spans into the argument bytes, so those bytes must outlive them,
 * whereas the device name and SRQ handles have storage of their own.
 */
#pragma once
// The VXI-11 programs' numbers, procedures, argument and result structures and their XDR
// form. Each decoder takes a call's whole argument bytes and is false unless they hold
// exactly one well-formed structure; each encoder appends to a result buffer.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

inline constexpr std::uint32_t Vxi11CoreProgram = 0x0607AF;
inline constexpr std::uint32_t Vxi11AbortProgram = 0x0607B0;
inline constexpr std::uint32_t Vxi11InterruptProgram = 0x0607B1;
inline constexpr std::uint32_t Vxi11Version = 1;

// These numbers go over the wire, so they can't be renumbered. The list has gaps: casting a
// received 21 compiles but matches no enumerator, so a switch needs a default.
enum class Vxi11CoreProc : std::uint32_t {
  Null = 0,
  CreateLink = 10,
  DeviceWrite = 11,
  DeviceRead = 12,
  DeviceReadStb = 13,
  DeviceTrigger = 14,
  DeviceClear = 15,
  DeviceRemote = 16,
  DeviceLocal = 17,
  DeviceLock = 18,
  DeviceUnlock = 19,
  DeviceEnableSrq = 20,
  DeviceDocmd = 22,
  DestroyLink = 23,
  CreateIntrChan = 25,
  DestroyIntrChan = 26,
};
// Procedure numbers count only within their program: 1 belongs to the abort program and 30 to the
// interrupt program, not to the core list above.
inline constexpr std::uint32_t Vxi11AbortProc = 1;
inline constexpr std::uint32_t Vxi11IntrSrqProc = 30;

// Device_ErrorCode values.
enum class Vxi11Error : std::int32_t {
  NoError = 0,
  SyntaxError = 1,
  DeviceNotAccessible = 3,
  InvalidLinkIdentifier = 4,
  ParameterError = 5,
  ChannelNotEstablished = 6,
  OperationNotSupported = 8,
  OutOfResources = 9,
  DeviceLockedByAnotherLink = 11,
  NoLockHeldByThisLink = 12,
  IoTimeout = 15,
  IoError = 17,
  InvalidAddress = 21,
  Abort = 23,
  ChannelAlreadyEstablished = 29,
};

// Device_Flags bits.
inline constexpr std::uint32_t Vxi11FlagWaitLock = 1;
inline constexpr std::uint32_t Vxi11FlagEnd = 8;
// Flags are separate bits and need a mask, not an equality test: 0x88 carries both this one and
// Vxi11FlagEnd.
inline constexpr std::uint32_t Vxi11FlagTermCharSet = 0x80;

// Read reasons.
inline constexpr std::uint32_t Vxi11ReasonReqCnt = 1;
inline constexpr std::uint32_t Vxi11ReasonChr = 2;
// Reasons combine as bits: 5 means the requested count was reached and the end indicator came with
// it.
inline constexpr std::uint32_t Vxi11ReasonEnd = 4;

// The longest handle device_enable_srq takes.
inline constexpr std::uint32_t Vxi11MaxSrqHandle = 40;

struct Vxi11CreateLinkParms {
  std::int32_t ClientId = 0;
  bool LockDevice = false;
  std::uint32_t LockTimeout = 0;
  std::string Device;
};
struct Vxi11WriteParms {
  std::int32_t Lid = 0;
  std::uint32_t IoTimeout = 0;
  std::uint32_t LockTimeout = 0;
  std::uint32_t Flags = 0;
  std::span<const std::uint8_t> Data;  // into the call's record
};
struct Vxi11ReadParms {
  std::int32_t Lid = 0;
  std::uint32_t RequestSize = 0;
  std::uint32_t IoTimeout = 0;
  std::uint32_t LockTimeout = 0;
  std::uint32_t Flags = 0;
  std::uint8_t TermChar = 0;
};
// Here LockTimeout comes before IoTimeout, the reverse of the write and read structures, so
// positional initialisation copied from those would fill the wrong fields.
struct Vxi11GenericParms {
  std::int32_t Lid = 0;
  std::uint32_t Flags = 0;
  std::uint32_t LockTimeout = 0;
  std::uint32_t IoTimeout = 0;
};
struct Vxi11RemoteFunc {
  std::uint32_t HostAddr = 0;  // IPv4, host order
  // Wider than a port needs: narrowed to 16 bits unchecked, 65536 would become 0.
  std::uint32_t HostPort = 0;
  std::uint32_t ProgNum = 0;
  std::uint32_t ProgVers = 0;
  std::uint32_t ProgFamily = 0;  // 0 TCP, 1 UDP
};
struct Vxi11EnableSrqParms {
  std::int32_t Lid = 0;
  bool Enable = false;
  std::vector<std::uint8_t> Handle;
};
struct Vxi11LockParms {
  std::int32_t Lid = 0;
  std::uint32_t Flags = 0;
  std::uint32_t LockTimeout = 0;
};
struct Vxi11DocmdParms {
  std::int32_t Lid = 0;
  std::uint32_t Flags = 0;
  std::uint32_t IoTimeout = 0;
  std::uint32_t LockTimeout = 0;
  std::int32_t Cmd = 0;
  bool NetworkOrder = false;
  // Size of one element, not of the whole: eight bytes in DataIn with a DataSize of 2 are four
  // elements.
  std::int32_t DataSize = 0;
  std::span<const std::uint8_t> DataIn;
};

bool DecodeCreateLink(std::span<const std::uint8_t> args, Vxi11CreateLinkParms& out);
bool DecodeWrite(std::span<const std::uint8_t> args, Vxi11WriteParms& out);
bool DecodeRead(std::span<const std::uint8_t> args, Vxi11ReadParms& out);
// One form serves device_readstb, device_trigger, device_clear, device_remote and device_local.
bool DecodeGeneric(std::span<const std::uint8_t> args, Vxi11GenericParms& out);
bool DecodeRemoteFunc(std::span<const std::uint8_t> args, Vxi11RemoteFunc& out);
bool DecodeEnableSrq(std::span<const std::uint8_t> args, Vxi11EnableSrqParms& out);
bool DecodeLock(std::span<const std::uint8_t> args, Vxi11LockParms& out);
bool DecodeDocmd(std::span<const std::uint8_t> args, Vxi11DocmdParms& out);
// Device_Link: destroy_link, device_unlock and device_abort.
bool DecodeLink(std::span<const std::uint8_t> args, std::int32_t& lid);
// Device_SrqParms, the interrupt channel's one argument.
bool DecodeSrq(std::span<const std::uint8_t> args, std::vector<std::uint8_t>& handle);

void EncodeCreateLinkResp(std::vector<std::uint8_t>& out, Vxi11Error error, std::int32_t lid,
                          std::uint16_t abortPort, std::uint32_t maxRecvSize);
void EncodeWriteResp(std::vector<std::uint8_t>& out, Vxi11Error error, std::uint32_t size);
void EncodeReadResp(std::vector<std::uint8_t>& out, Vxi11Error error, std::uint32_t reason,
                    std::span<const std::uint8_t> data);
void EncodeReadStbResp(std::vector<std::uint8_t>& out, Vxi11Error error, std::uint8_t stb);
void EncodeError(std::vector<std::uint8_t>& out, Vxi11Error error);
void EncodeDocmdResp(std::vector<std::uint8_t>& out, Vxi11Error error);
void EncodeSrq(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> handle);
