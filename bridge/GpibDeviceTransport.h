#pragma once
// The GPIB side of the bridge. A PC here has no GPIB board that can act as a device (and
// no driver for one), so enabling it says so plainly and the bridge ends; VXI-11 on the
// LAN is the way to the instrument.

#include "bridge/DeviceTransport.h"

inline constexpr const char* GpibNotAvailableText = "GPIB device mode is not available on this system";

class GpibDeviceTransport final : public DeviceTransport {
 public:
  void SetEvents(IDeviceEvents*) override {}
  DeviceStatus EnableGpibInterface(int, int, int, bool, int, bool) override { return DeviceStatus::NotAvailable; }
  DeviceStatus EnableTcpIpInterface(int, const std::string&, bool) override { return DeviceStatus::NotAvailable; }
  DeviceStatus DisableInterface() override { return DeviceStatus::InterfaceNotEnabled; }
  DeviceStatus EnableInputQueue(DeviceMsgBuffer&) override { return DeviceStatus::InterfaceNotEnabled; }
  DeviceStatus AcknowledgeEndOfMessage() override { return DeviceStatus::InterfaceNotEnabled; }
  DeviceStatus AcknowledgeMsgUnterminated() override { return DeviceStatus::InterfaceNotEnabled; }
  DeviceStatus UpdateStatusByte(std::uint8_t) override { return DeviceStatus::InterfaceNotEnabled; }
  DeviceStatus RequestService() override { return DeviceStatus::InterfaceNotEnabled; }
  DeviceStatus CancelRequestForService() override { return DeviceStatus::InterfaceNotEnabled; }
  DeviceStatus EnableDeviceTriggerEventHandler() override { return DeviceStatus::Success; }
  DeviceStatus EnableExceptionEventHandler() override { return DeviceStatus::Success; }
  DeviceStatus EnableRemoteLocalEventHandler(bool) override { return DeviceStatus::Success; }
  DeviceStatus ReturnToLocal() override { return DeviceStatus::InterfaceNotEnabled; }
  DeviceStatus QueryDetected() override { return DeviceStatus::InterfaceNotEnabled; }
  DeviceStatus QueueResponseMsg(const DeviceMsgBuffer&, bool) override { return DeviceStatus::InterfaceNotEnabled; }

  std::string StatusText(DeviceStatus status) const override {
    return status == DeviceStatus::NotAvailable ? GpibNotAvailableText : DeviceStatusText(status);
  }
};
