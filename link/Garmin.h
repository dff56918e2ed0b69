// Garmin serial link protocol: packets as hex texts (id, size, data), their
// frames, the waypoint and route uploads (D100, D108, D202, D210) and the
// decoders of received packets. Only the senders touch a port.
#pragma once

#include <cstdint>
#include <string>

#include "core/ConnectRec.h"
#include "link/DeviceLink.h"

struct TWayPointRec;
struct TRouteRec;
class TWayPointClass;

// Internal packet code <-> packet id (two hex digits) <-> description.
int32_t GarminPacketCode(const std::string& idHex);  // 0 when unknown
std::string GarminPacketHex(int32_t code);           // "" when unknown
std::string GarminPacketText(int32_t code);          // "unknown" when unknown

// Semicircles of signed decimal degrees, 64-bit arithmetic wrapped to 32 bits.
int32_t DegreesToSemicircles(double degrees);
// Four bytes little-endian as hex.
std::string SemicircleHex(double degrees);

// Frames the packet, writes it and pauses 400 ms. False when not sent: the
// packet is malformed or its data hold more than 255 bytes (reported), or,
// with why when given, the port is busy with another send, closed (nothing
// written, no pause), the write failed or the port went during the pause.
bool GarminSendPacket(LinePort& port, const std::string& packetHex, std::string* why = nullptr);
bool GarminProductRequest(LinePort& port, std::string* why = nullptr);
bool GarminAck(LinePort& port, int32_t code, std::string* why = nullptr);
// Kind 1 waypoints, 2 routes; other kinds send nothing.
bool GarminTransferComplete(LinePort& port, int32_t kind, std::string* why = nullptr);

// Waypoint data as hex. D100 holds 6 characters of the name, D108 the whole
// name: the point is named by names, or by the names of CurrentWaypoints
// when none are given.
std::string GarminWaypointD100(const TWayPointRec& waypoint, const GpsNames* names = nullptr);
std::string GarminWaypointD108(const TWayPointRec& waypoint, const GpsNames* names = nullptr);
// The packet of an id and its data; "" (and the error shown) for data of
// more than 255 bytes.
std::string GarminPacket(const std::string& idHex, const std::string& dataHex);

bool GarminUploadWaypoint(LinePort& port, const GarminRec& settings, const TWayPointRec* waypoint,
                          std::string* why = nullptr, const GpsNames* names = nullptr);
// Route header, then per point a route waypoint and a route link packet.
// Waypoints from CurrentWaypoints unless points is given.
bool GarminUploadRoute(LinePort& port, const GarminRec& settings, const TRouteRec* route,
                       TWayPointClass* points = nullptr, std::string* why = nullptr, const GpsNames* names = nullptr);

// Decoders of an unframed packet (id, size, data as hex). Each reads only
// what the packet holds.
int32_t GarminAckedPacket(const std::string& packetHex);
std::string GarminCommandText(const std::string& packetHex);
std::string GarminPacketString(const std::string& packetHex);
// Waypoint transfer text; "" (and "error in WP syntax") for an unknown layout.
std::string GarminDecodeWaypoint(const std::string& packetHex);
// True when the route is complete. maxRoutePoints < 0: MaxRoutePoints.
bool GarminCollectRoute(const std::string& packetHex, std::string& collected, const std::string& endName,
                        int32_t maxRoutePoints = -1);
void GarminDecodeProduct(const std::string& packetHex, GarminRec& garmin);
void GarminDecodeProtocols(const std::string& packetHex, GarminRec& garmin);
