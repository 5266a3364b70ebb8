/*
 * Turns a device name into its number by requiring the exact prefix and then one to three decimal
 * digits.
 */
#include "platform/UsbTransport.h"

#include <cstring>

int UsbDeviceNumber(const std::string& name) {
  const std::size_t prefix = std::strlen(UsbDeviceNamePrefix);
  if (name.size() <= prefix || name.size() > prefix + 3 || name.compare(0, prefix, UsbDeviceNamePrefix) != 0) {
    return -1;
  }
  int number = 0;
  for (std::size_t i = prefix; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return -1;
    number = number * 10 + (name[i] - '0');
  }
  // Three digits can reach 999, so "Ezusb-256" gives -1.
  return number < 256 ? number : -1;
}
