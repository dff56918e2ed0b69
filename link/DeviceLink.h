// Setting a serial port from a link's settings.
#pragma once

#include <cstdint>

#include "core/ConnectRec.h"

class SerialPortNG;

// Closes the port when open and sets port name, baud rate, data bits, read
// time-out per character, stop bits, parity and no flow control from com. An
// index outside its table leaves that setting. With upload 1, a Garmin
// device (type 3) that uses the Garmin protocol is set to 9600 baud. The
// port is left closed.
void ConfigureSerialPort(SerialPortNG& port, ComRec com, uint8_t upload);
