/*
 * Builds the text of a KML file in memory; writing it to disk is left to the caller. KmlLineText
 * puts out a fixed head with the names and descriptions of the document set into it, then the
 * coordinates, then the closing tags. KmlCoordinate makes the text of one position in the form
 * those coordinate lines need.
 */
#include "KmlWrite.h"

#include "GpxWrite.h"
#include "TextFile.h"

std::string KmlCoordinate(const PositionRec& pos) {
  // KML wants the longitude first; in the other order the points would land elsewhere on the
  // globe. The altitude is left out, as KML allows.
  return XmlDegrees(pos.Lon, pos.EW) + "," + XmlDegrees(pos.Lat, pos.NS);
}

std::string KmlLineText(const KmlLineDocument& doc) {
  tf::TextWriter w;
  // The fields of doc go in unchanged, so they must already be valid XML text. The styleUrl
  // further down refers to the Style by its id, so the two must be changed together.
  for (const std::string& line : {std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"),
                                  std::string("<kml xmlns=\"http://www.opengis.net/kml/2.2\">"),
                                  std::string("  <Document>"),
                                  "    <name>" + doc.Name + "</name>",
                                  std::string("    <open>1</open>"),
                                  "    <description>Exported " + doc.DataKind + " data from ZORVANT.",
                                  std::string("                 The altitude is by default sea level"),
                                  std::string("    </description>"),
                                  std::string("    <Style id=\"yellowLineGreenPoly\">"),
                                  std::string("      <LineStyle>"),
                                  std::string("        <color>ff0000ff</color>"),
                                  std::string("        <width>4</width>"),
                                  std::string("      </LineStyle>"),
                                  std::string("      <PolyStyle>"),
                                  std::string("        <color>ff0000ff</color>"),
                                  std::string("      </PolyStyle>"),
                                  std::string("    </Style>"),
                                  std::string("    <Placemark>"),
                                  "      <name>" + doc.PlacemarkName + "</name>",
                                  "      <description>" + doc.Description + "</description>",
                                  std::string("      <styleUrl>#yellowLineGreenPoly</styleUrl>"),
                                  std::string("      <LineString>"),
                                  std::string("        <extrude>0</extrude>"),
                                  std::string("        <tessellate>1</tessellate>"),
                                  std::string("        <altitudeMode>clampToGround</altitudeMode>"),
                                  std::string("        <coordinates>")})
    w.WriteLine(line);
  // Blanks or line ends separate the points in KML, so none may stand inside a "lon,lat" pair. An
  // empty list leaves an empty coordinates element.
  for (const std::string& c : doc.Coordinates) w.WriteLine("      " + c);
  for (const char* line :
       {"        </coordinates>", "      </LineString>", "    </Placemark>", "  </Document>", "</kml>"})
    w.WriteLine(line);
  return w.Content();
}
