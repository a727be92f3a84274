#include "formats/read_back.h"

#include <expat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <type_traits>

#include "base/quoted.h"
#include "formats/number_parsing.h"
#include "formats/number_text.h"
#include "formats/record_mapping.h"
#include "formats/spot_type_symbols.h"
#include "formats/text_fields.h"

namespace qvchart::formats {
namespace {

// A latitude band no narrower than keptPositionMetres anywhere (a degree of
// latitude is at least 110.5 km), for the first look before the distance.
constexpr double keptLatitudeDeg = keptPositionMetres / 110000.0;

// The spot types of the probe's symbol and of the default.
constexpr std::int16_t probeSpotType = 7;

// The probe's waypoints by their part, in probeRecords' order.
enum ProbePart : std::size_t { longName, commentAlone, descriptionAlone, both, twinA, twinB };

// A name of 20 letters without vowels or blanks: a format that abbreviates
// has nothing to drop but the end.
constexpr std::string_view probeLongName = "QVBCDFGHJKLMNPRSTVWX";

data::WaypointRecord probeRecord(double latitude, std::string name) {
  data::WaypointRecord record;
  record.latitude = latitude;
  record.longitude = 82.45;
  record.textA = std::move(name);
  record.spotType = 1;
  return record;
}

std::optional<std::int16_t> symbolType(const ReadWaypoint& back) {
  return spotTypeFromSymbol(back.symbol);
}

// Whether `text` came back as one of the back waypoint's texts.
bool textKept(const std::string& text, const ReadWaypoint& back) {
  return text == back.comment || text == back.description;
}

// Which sent waypoint each one read back is, as they come. One of the same
// name at the position (within keptPositionMetres) is taken at once; the
// rest wait for the end, where each takes the sent one at its position
// whose name begins most as its own does (a name the format shortened), the
// first among equals, and what is left then is paired in order where as
// many of each are left (positions the format moved).
class Matcher {
 public:
  using Matched = std::function<void(std::size_t sent, const ReadWaypoint& back)>;

  Matcher(const std::vector<SentWaypoint>& sent, Matched matched)
      : sent_(sent), matched_(std::move(matched)), taken_(sent.size(), false) {
    byLatitude_.resize(sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
      byLatitude_[i] = i;
    }
    std::stable_sort(byLatitude_.begin(), byLatitude_.end(), [&](std::size_t a, std::size_t b) {
      return sent_[a].position.latitudeDeg < sent_[b].position.latitudeDeg;
    });
  }

  void add(ReadWaypoint back) {
    if (const auto s = best(back, true)) {
      take(*s, back);
    } else {
      waiting_.push_back(std::move(back));
    }
  }

  void finish() {
    std::vector<const ReadWaypoint*> left;
    for (const ReadWaypoint& back : waiting_) {
      if (const auto s = best(back, false)) {
        take(*s, back);
      } else {
        left.push_back(&back);
      }
    }
    std::vector<std::size_t> sentLeft;
    for (std::size_t s = 0; s < sent_.size(); ++s) {
      if (!taken_[s]) {
        sentLeft.push_back(s);
      }
    }
    if (sentLeft.size() == left.size()) {
      for (std::size_t i = 0; i < left.size(); ++i) {
        take(sentLeft[i], *left[i]);
      }
    }
  }

  bool taken(std::size_t sent) const { return taken_[sent]; }

 private:
  std::optional<std::size_t> best(const ReadWaypoint& back, bool sameName) const {
    auto it = std::lower_bound(
        byLatitude_.begin(), byLatitude_.end(), back.position.latitudeDeg - keptLatitudeDeg,
        [&](std::size_t s, double latitude) { return sent_[s].position.latitudeDeg < latitude; });
    std::optional<std::size_t> best;
    std::size_t bestPrefix = 0;
    for (; it != byLatitude_.end() &&
           sent_[*it].position.latitudeDeg <= back.position.latitudeDeg + keptLatitudeDeg;
         ++it) {
      const SentWaypoint& sent = sent_[*it];
      if (taken_[*it] || (sameName && back.name != sent.name) ||
          distanceMetresWgs72(sent.position, back.position) > keptPositionMetres) {
        continue;
      }
      const std::size_t prefix = commonPrefix(back.name, sent.name);
      if (!best || prefix > bestPrefix || (prefix == bestPrefix && *it < *best)) {
        best = *it;
        bestPrefix = prefix;
      }
    }
    return best;
  }

  static std::size_t commonPrefix(const std::string& a, const std::string& b) {
    const auto [end, ignored] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return static_cast<std::size_t>(end - a.begin());
  }

  void take(std::size_t sent, const ReadWaypoint& back) {
    taken_[sent] = true;
    matched_(sent, back);
  }

  const std::vector<SentWaypoint>& sent_;
  Matched matched_;
  std::vector<bool> taken_;
  std::vector<std::size_t> byLatitude_;
  std::vector<ReadWaypoint> waiting_;
};

std::string pageText(std::size_t page) {
  return "page " + std::to_string(page) + ": ";
}

std::string quoted(const std::string& text) {
  return '"' + text + '"';
}

class Changes {
 public:
  Changes(const KeptFields& kept, std::string_view formatName) : kept_(kept), format_(formatName) {}

  void compare(const SentWaypoint& sent, const ReadWaypoint& back) {
    const std::string page = pageText(sent.page);
    name(sent, back, page);
    const double metres = distanceMetresWgs72(sent.position, back.position);
    if (metres > keptPositionMetres) {
      char distance[32];
      std::snprintf(distance, sizeof distance, "%.1f", metres);
      add(sent.page, page + "position moved " + distance + " m in " + format_);
    }
    text("comment", sent.comment, kept_.comments, back, sent.page);
    text("description", sent.description, kept_.descriptions, back, sent.page);
    const std::int16_t backType = symbolType(back).value_or(defaultSpotType);
    if (kept_.symbols && backType != sent.spotType) {
      add(sent.page, page + "symbol " + std::string(symbolForSpotType(sent.spotType)) + " is " +
                         quoted(back.symbol) + " in " + format_ + " (spot type " +
                         std::to_string(backType) + " on import)");
    }
  }

  void lost(const SentWaypoint& sent) { lost_.push_back(sent.page); }

  // The lines in page order, each page's in the order they were found.
  ReadBackComparison result() && {
    std::stable_sort(lines_.begin(), lines_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    ReadBackComparison comparison;
    for (auto& [page, line] : lines_) {
      comparison.changes.push_back(std::move(line));
    }
    comparison.lostPages = std::move(lost_);
    return comparison;
  }

 private:
  void name(const SentWaypoint& sent, const ReadWaypoint& back, const std::string& page) {
    const std::string& backName = back.name;
    if (backName == sent.ownName || (sent.ownName.empty() && madeUpName(backName)) ||
        (kept_.nameLength == 0u && backName.empty())) {
      return;
    }
    std::string why;
    if (backName != sent.name && kept_.nameLength && backName.size() <= *kept_.nameLength) {
      why = " in " + format_ + "'s " + std::to_string(*kept_.nameLength) + " characters";
    } else if (backName != sent.name) {
      why = " in " + format_;
    } else {
      why = sent.renamed;
    }
    add(sent.page, page + "name " + quoted(sent.ownName) + " is " + quoted(backName) + why);
  }

  void text(std::string_view what, const std::string& sent, bool keptAtAll,
            const ReadWaypoint& back, std::size_t pageNumber) {
    const std::string page = pageText(pageNumber);
    if (sent.empty() || !keptAtAll || textKept(sent, back)) {
      return;
    }
    for (const std::string& backText : {back.comment, back.description}) {
      if (!backText.empty() && backText.size() < sent.size() && sent.starts_with(backText)) {
        add(pageNumber, page + std::string(what) + " " + quoted(sent) + " is cut to " +
                            quoted(backText) + " in " + format_);
        return;
      }
    }
    add(pageNumber, page + std::string(what) + " " + quoted(sent) + " is not kept by " + format_);
  }

  void add(std::size_t page, std::string line) { lines_.emplace_back(page, std::move(line)); }

  const KeptFields& kept_;
  std::string format_;
  std::vector<std::pair<std::size_t, std::string>> lines_;
  std::vector<std::size_t> lost_;
};

// gpsbabel's GPX as libexpat reads it: each wpt (under the root) with its
// lat and lon, the text of its name, cmt, desc and sym, and whether our
// extension stands anywhere under it.
class ReadBackScan {
 public:
  explicit ReadBackScan(XML_Parser parser) : parser_(parser) {}

  static void start(void* data, const XML_Char* name, const XML_Char** attributes) {
    static_cast<ReadBackScan*>(data)->opened(localName(name), attributes);
  }
  static void end(void* data, const XML_Char*) { static_cast<ReadBackScan*>(data)->closed(); }
  static void characters(void* data, const XML_Char* text, int length) {
    auto& scan = *static_cast<ReadBackScan*>(data);
    if (scan.text_) {
      scan.text_->append(text, static_cast<std::size_t>(length));
    }
  }

  std::function<void(ReadWaypoint)> each;
  std::optional<std::string> error;

 private:
  static std::string_view localName(std::string_view name) {
    const std::size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
  }

  void opened(std::string_view name, const XML_Char** attributes) {
    ++depth_;
    if (depth_ == 2 && name == "wpt") {
      waypoint_ = ReadWaypoint{};
      waypoint_->position = {coordinate(attributes, "lat"), coordinate(attributes, "lon")};
    } else if (waypoint_ && depth_ == 3) {
      text_ = name == "name"   ? &waypoint_->name
              : name == "cmt"  ? &waypoint_->comment
              : name == "desc" ? &waypoint_->description
              : name == "sym"  ? &waypoint_->symbol
                               : nullptr;
    }
    if (waypoint_ && depth_ >= 3 && name == "waypoint") {
      waypoint_->exactFields = true;
    }
  }

  void closed() {
    if (depth_ == 3) {
      text_ = nullptr;
    }
    if (depth_ == 2 && waypoint_) {
      for (std::string* text :
           {&waypoint_->name, &waypoint_->comment, &waypoint_->description, &waypoint_->symbol}) {
        *text = std::string(trimWhitespace(*text));
      }
      each(std::move(*waypoint_));
      waypoint_.reset();
    }
    --depth_;
  }

  double coordinate(const XML_Char** attributes, std::string_view wanted) {
    for (const XML_Char** at = attributes; *at; at += 2) {
      if (wanted == at[0]) {
        if (const auto value = parseNumber(at[1])) {
          return *value;
        }
      }
    }
    error = "line " + std::to_string(XML_GetCurrentLineNumber(parser_)) + ": wpt has no " +
            std::string(wanted) + " that reads as a number";
    XML_StopParser(parser_, XML_FALSE);
    return 0;
  }

  XML_Parser parser_;
  int depth_ = 0;
  std::optional<ReadWaypoint> waypoint_;
  std::string* text_ = nullptr;
};

}  // namespace

std::optional<std::string> readBackWaypoints(std::istream& gpx,
                                             const std::function<void(ReadWaypoint)>& each) {
  const std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(
      XML_ParserCreate(nullptr), XML_ParserFree);
  ReadBackScan scan(parser.get());
  scan.each = each;
  XML_SetUserData(parser.get(), &scan);
  XML_SetElementHandler(parser.get(), ReadBackScan::start, ReadBackScan::end);
  XML_SetCharacterDataHandler(parser.get(), ReadBackScan::characters);
  std::array<char, 1 << 16> chunk{};
  for (bool last = false; !last;) {
    gpx.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    const auto got = static_cast<int>(gpx.gcount());
    last = got == 0;
    if (XML_Parse(parser.get(), chunk.data(), got, last ? XML_TRUE : XML_FALSE) != XML_STATUS_OK) {
      return scan.error.value_or("line " + std::to_string(XML_GetCurrentLineNumber(parser.get())) +
                                 ": " + XML_ErrorString(XML_GetErrorCode(parser.get())));
    }
  }
  return std::nullopt;
}

SentWaypoint sentWaypoint(std::size_t page, const data::WaypointRecord& record,
                          GeoPosition position) {
  SentWaypoint sent;
  sent.page = page;
  sent.position = position;
  sent.ownName = visibleText(record.textA);
  sent.name = sent.ownName;
  sent.comment = visibleText(record.textB);
  sent.description = visibleText(record.textC);
  sent.spotType = spotTypeFromSymbol(symbolForSpotType(record.spotType)).value_or(defaultSpotType);
  return sent;
}

std::vector<data::WaypointRecord> probeRecords() {
  // A second of latitude apart, 31 m: no format's rounding brings two
  // together.
  std::vector<data::WaypointRecord> probe;
  data::WaypointRecord name = probeRecord(27.3001, std::string(probeLongName));
  name.spotType = probeSpotType;
  name.code = "QV";
  name.tdFirst = 14123.4;
  name.tdSecond = 62510.7;
  probe.push_back(name);
  data::WaypointRecord comment = probeRecord(27.3002, "QVCOMMENT");
  comment.textB = "PROBE COMMENT ALONE";
  probe.push_back(comment);
  data::WaypointRecord description = probeRecord(27.3003, "QVDESCRIPTION");
  description.textC = "PROBE DESCRIPTION ALONE";
  probe.push_back(description);
  data::WaypointRecord bothTexts = probeRecord(27.3004, "QVBOTH");
  bothTexts.textB = "PROBE COMMENT BESIDE";
  bothTexts.textC = "PROBE DESCRIPTION BESIDE";
  probe.push_back(bothTexts);
  data::WaypointRecord twin = probeRecord(27.3005, "QVTWIN");
  twin.textB = "FIRST TWIN";
  probe.push_back(twin);
  twin.textB = "SECOND TWIN";
  probe.push_back(twin);
  return probe;
}

KeptFields keptFields(const std::vector<SentWaypoint>& probe,
                      const std::vector<ReadWaypoint>& back) {
  std::vector<std::optional<ReadWaypoint>> matchOf(probe.size());
  Matcher matcher(probe, [&](std::size_t sent, const ReadWaypoint& read) { matchOf[sent] = read; });
  for (const ReadWaypoint& read : back) {
    matcher.add(read);
  }
  matcher.finish();
  const auto backOf = [&](ProbePart part) -> const ReadWaypoint* {
    return part < matchOf.size() && matchOf[part] ? &*matchOf[part] : nullptr;
  };
  const auto kept = [&](ProbePart part, const std::string& text) {
    const ReadWaypoint* entry = backOf(part);
    return entry && textKept(text, *entry);
  };
  KeptFields fields;
  if (const ReadWaypoint* name = backOf(longName)) {
    const std::size_t length = name->name.size();
    if (length < probeLongName.size()) {
      fields.nameLength = length;
    }
    fields.symbols = symbolType(*name) == probeSpotType;
    fields.exactFields = name->exactFields;
  }
  fields.comments =
      kept(commentAlone, probe[commentAlone].comment) || kept(both, probe[both].comment);
  fields.descriptions = kept(descriptionAlone, probe[descriptionAlone].description) ||
                        kept(both, probe[both].description);
  fields.mergesDuplicates = !backOf(twinA) || !backOf(twinB);
  return fields;
}

void addHeldFields(const data::WaypointRecord& record, HeldFields& held) {
  held.comments = held.comments || !visibleText(record.textB).empty();
  held.descriptions = held.descriptions || !visibleText(record.textC).empty();
  held.symbols =
      held.symbols || spotTypeFromSymbol(symbolForSpotType(record.spotType)) != defaultSpotType;
  held.codes = held.codes || !trimBlanks(record.code).empty();
  held.timeDifferences = held.timeDifferences || record.tdFirst != 0 || record.tdSecond != 0;
  held.words = held.words || record.wordA != 0 || record.wordB != 0;
}

std::optional<std::string> droppedFieldsText(const KeptFields& kept, const HeldFields& held,
                                             std::string_view formatName) {
  std::vector<std::string> dropped;
  const auto drop = [&](bool holds, bool keeps, const char* what) {
    if (holds && !keeps) {
      dropped.emplace_back(what);
    }
  };
  drop(true, kept.nameLength != 0u, "name");
  drop(held.comments, kept.comments, "comment");
  drop(held.descriptions, kept.descriptions, "description");
  drop(held.symbols, kept.symbols, "spot type");
  drop(held.codes, kept.exactFields, "code");
  drop(held.timeDifferences, kept.exactFields, "time differences");
  drop(held.words, kept.exactFields, "words");
  if (dropped.empty()) {
    return std::nullopt;
  }
  const bool plural =
      dropped.size() > 1 || dropped.front() == "time differences" || dropped.front() == "words";
  return joined(dropped, " and ") + (plural ? " are" : " is") + " not kept by " +
         std::string(formatName);
}

struct ReadBackComparer::State {
  State(const std::vector<SentWaypoint>& sentWaypoints, const KeptFields& kept,
        std::string_view formatName)
      : sent(sentWaypoints),
        changes(kept, formatName),
        matcher(sent, [this](std::size_t s, const ReadWaypoint& back) {
          changes.compare(this->sent[s], back);
        }) {}

  const std::vector<SentWaypoint>& sent;
  Changes changes;
  Matcher matcher;
};

ReadBackComparer::ReadBackComparer(const std::vector<SentWaypoint>& sent, const KeptFields& kept,
                                   std::string_view formatName)
    : state_(std::make_unique<State>(sent, kept, formatName)) {}

ReadBackComparer::~ReadBackComparer() = default;

void ReadBackComparer::add(ReadWaypoint back) {
  state_->matcher.add(std::move(back));
}

ReadBackComparison ReadBackComparer::result() && {
  state_->matcher.finish();
  for (std::size_t s = 0; s < state_->sent.size(); ++s) {
    if (!state_->matcher.taken(s)) {
      state_->changes.lost(state_->sent[s]);
    }
  }
  return std::move(state_->changes).result();
}

}  // namespace qvchart::formats
