#pragma once
// The driver operations of the instrument link, on the transport installed in the
// application context. Without a transport every operation fails.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/LibusbOptions.h"
#include "platform/UsbTransport.h"

class TDevice;
class TInstrumentConfig;

bool UsbOpenDevice(TUsbHandle& handle, const std::string& name);
// Closes and clears the handle.
void UsbCloseDevice(TUsbHandle& handle);
bool UsbCheckDriver(TUsbHandle handle);
bool UsbReadDeviceIds(TUsbHandle handle, std::uint16_t& vendorId, std::uint16_t& productId,
                      std::uint16_t& deviceRelease);
TUsbTransfer UsbBulkWrite(TUsbHandle handle, const void* data, std::size_t size);
TUsbTransfer UsbBulkRead(TUsbHandle handle, void* buffer, std::size_t size);
// `transferred` (may be null) receives the bytes of the data stage.
bool UsbVendorRequest(TUsbHandle handle, std::uint8_t request, std::uint16_t value, int* transferred,
                      std::size_t length, void* buffer, TUsbDirection direction, std::uint16_t index);
bool UsbAnchorDownload(TUsbHandle handle, const void* data, std::size_t size, std::uint16_t address);
// One byte into the CPU control register of the selected row's controller (an FX2's or an
// EZ-USB's): 1 holds the CPU in reset, 0 lets it run.
bool UsbSetCpuReset(TUsbHandle handle, std::uint8_t value);
bool UsbAbortPipe(TUsbHandle handle, int pipe);
// A request on the handle failed because the device has left the bus.
bool UsbDeviceLeft(TUsbHandle handle);

// The CPU control register of the selected row's controller.
std::uint16_t CpuControlAddress();

// The libusb link's options: the vendor/product pairs of every row, cold and warm, and the
// configured endpoints and time-out.
TLibusbOptions MakeLibusbOptions(const TDevice& device, const TInstrumentConfig& config);
