#include "DeviceLink.h"

#include "SerialPortNG.h"

void ConfigureSerialPort(SerialPortNG& port, ComRec com, uint8_t upload) {
  if (port.Active()) port.Close();
  const std::string name = PortNameOf(com.port);
  if (!name.empty()) port.SetCommPort(name);
  const int32_t baud = BaudRateOf(com.baud);
  if (baud > 0) port.SetBaudRate(baud);
  if (com.databits >= 4 && com.databits <= 8) port.SetDataBits(com.databits);
  port.SetCharTimeoutMs(port.BaudRate() > 0 ? 10000 / port.BaudRate() : 0);
  port.SetStopBits(com.stopbits);
  port.SetParity(com.parity);
  port.SetFlowControl(0);
  if (upload == 1 && com.DeviceType == 3 && com.Garmin.GRMprotocol == 1) port.SetBaudRate(9600);
}
