/*
 * Builds GPX text in memory from the waypoint, route and track stores; nothing here writes a file.
 * Waypoints and route points share one line builder and so carry the same fields, while track
 * points have their own form with time, course and speed. When the waypoint text is made without
 * its closing tag, the route blocks are appended to it, and the routes' end text then closes the
 * document.
 */
#include "GpxWrite.h"

#include "Codepage.h"
#include "NumText.h"
#include "Paths.h"
#include "RecordText.h"
#include "TextFile.h"
#include "dd_route.h"
#include "dd_track.h"
#include "dd_waypoint.h"

std::string XmlText(const std::string& text) {
  std::string t;
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    // The unsigned value keeps Windows-1252 letters above 127 from testing as negative and being
    // dropped. Line feeds and carriage returns go too, so a value stays on one line.
    if (u < 32 && c != '\t') continue;
    switch (c) {
      case '&': t += "&amp;"; break;
      case '<': t += "&lt;"; break;
      case '>': t += "&gt;"; break;
      case '"': t += "&quot;"; break;
      case '\'': t += "&apos;"; break;
      default: t += c;
    }
  }
  // Converting after the escaping works because the escapes are plain ASCII, which is the same in
  // both encodings. The loop above can go byte by byte because Windows-1252 has one byte per
  // character.
  return cp::Win1252ToUtf8(t);
}

std::string XmlNumber(double value) { return num::FormatGeneral(value, 15); }

std::string XmlDegrees(const std::string& posText, char hemisphere) {
  return XmlNumber(PosTextToDegrees(posText, hemisphere));
}

std::string GpxPointLine(const char* tag, const TWayPointRec& p) {
  return std::string("<") + tag + " lat=\"" + XmlDegrees(p.Data.Pos.Lat, p.Data.Pos.NS) + "\" lon=\"" +
         XmlDegrees(p.Data.Pos.Lon, p.Data.Pos.EW) + "\"><ele>0.0</ele><name>" + XmlText(p.Data.Name) + "</name><cmt>" +
         XmlText(p.Data.Comment) + "</cmt><sym>" + XmlText(std::string(1, p.Data.Icon)) + "</sym></" + tag + ">";
}

std::string GpxWaypointsText(const TWayPointClass& points, bool closeFile) {
  tf::TextWriter w;
  w.WriteLine("<?xml version=\"1.0\" encoding=\"utf-8\" ?>");
  w.WriteLine("<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" version=\"1.1\" creator=\"ZORVANT\">");
  w.WriteLine("");
  for (const TWayPointRec* p = points.Oldest; p; p = p->Newer)
    if (p->Upload) w.WriteLine(GpxPointLine("wpt", *p));
  w.WriteLine("");
  if (closeFile) w.WriteLine("</gpx>");
  return w.Content();
}

std::string GpxRouteText(const TRouteRec& r, const std::string& name, const std::string& planner,
                         TWayPointClass* points) {
  std::string text = "<rte> <name>" + XmlText(name) + "</name>\r\n";
  text += "<desc>ZORVANT route nr :" + num::FormatInt(r.Number) + "</desc>\r\n";
  text += "<extensions>\r\n";
  text += "  <!--<zorvant>" + planner + "</zorvant>-->\r\n";
  text += "  <label  xmlns=\"http://www.topografix.com/GPX/gpx_overlay/0/3\"><label_text>R" + num::FormatInt(r.Number) +
          "</label_text></label>\r\n";
  text += "</extensions>\r\n";
  // Without points or a number list the block is still complete, only without route points. A
  // number the store no longer knows is skipped, so the block can hold fewer points than the
  // route.
  if (points && r.Points)
    for (IntListNode* n = r.Points->Oldest; n; n = n->Newer)
      if (TWayPointRec* w = points->FindByNumber(n->Value)) text += GpxPointLine("rtept", *w) + "\r\n";
  text += "</rte>\r\n";
  return text;
}

std::string GpxRoutesEnd() { return "\r\n</gpx>\r\n"; }

namespace {
std::string TrackStamp(const TTrackPointRec& p) {
  // The two texts decide whether the point has a time, but the value written comes from Stamp, so
  // a change to one must keep the other in step. 999999 passes for no time here, the same mark the
  // GPX import sets for a time text that is too short.
  if (!IsValidDateText(p.DateText) || p.DateText == "999999" || !IsValidTimeText(p.TimeText) || p.TimeText == "999999")
    return "<time>TZ</time>";
  return "<time>" + IsoDateText(p.Stamp) + "T" + ColonTimeText(p.Stamp) + ".000Z</time>";
}

std::string TrackLatLon(const TTrackPointRec& p) {
  return "lat=\"" + XmlDegrees(p.Pos.Lat, p.Pos.NS) + "\" lon=\"" + XmlDegrees(p.Pos.Lon, p.Pos.EW) + "\"";
}
}  // namespace

std::string GpxTrackText(const TTrackPointClass& track, const std::string& fileName) {
  tf::TextWriter w;
  if (track.Count == 0 || !track.First) return w.Content();
  w.WriteLine("<?xml version=\"1.0\" encoding=\"utf-8\" ?>");
  w.WriteLine("<gpx>");
  // The START waypoint takes the position and time of the first track point, which appears again
  // as the first trkpt below.
  w.WriteLine("<wpt " + TrackLatLon(*track.First) + ">");
  w.WriteLine(" <ele>0.0</ele>");
  w.WriteLine(" " + TrackStamp(*track.First));
  w.WriteLine(" <name>START</name>");
  w.WriteLine(" <cmt>Track from GPS stored to " + XmlText(paths::ExtractFileName(fileName)) + "</cmt>");
  w.WriteLine(" <sym>1</sym>");
  w.WriteLine("</wpt>");
  if (track.Count > 1) {
    w.WriteLine("<trk>");
    w.WriteLine(" <name>TRACK ZORVANT</name>");
    w.WriteLine(" <desc>Track data from GPS</desc>");
    w.WriteLine("<trkseg>");
    // Sog is multiplied by 1852/3600, the metres per second in one knot, so a Sog of 10 is written
    // as 5.144.
    for (const TTrackPointRec* p = track.First; p; p = p->Later)
      w.WriteLine("<trkpt " + TrackLatLon(*p) + "><ele>0.0</ele>" + TrackStamp(*p) + "<course>" +
                  num::FormatFixed(p->Cog, 3) + "</course><speed>" +
                  num::FormatFixed(p->Sog * 0.51444444444444444443, 3) + "</speed></trkpt>");
    w.WriteLine("</trkseg>");
    w.WriteLine("</trk>");
  }
  w.WriteLine("</gpx>");
  return w.Content();
}
