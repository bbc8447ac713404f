/*
 * Parses the redeem code feed into records and works out what a typed code grants. Parsing keeps
 * readable entries and notes the others, and redeem() compares the upper-cased input with those
 * records. It changes neither the profile nor the claimed list: the caller applies the grants and
 * records the returned code.
 */
#include "economy/redeem/redeem_codes.h"

#include <algorithm>
#include <cctype>

#include "economy/redeem/feed_records.h"

namespace kop::economy {

std::string upperCase(std::string text) {
  // The cast to unsigned char is required, since toupper is undefined for negative char values
  // such as bytes of UTF-8 text.
  for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

RedeemFeed parseRedeemFeed(const std::string& body) {
  RedeemFeed out;
  auto parsed = feed::parseArray(body);
  if (!parsed.error.empty()) {
    out.error = parsed.error;
    return out;
  }
  std::size_t position = 0;
  for (const auto& e : parsed.array) {
    // A fresh record for each entry gives absent members their empty or zero values, with nothing
    // carried over from the entry before.
    RedeemData r;
    const bool ok = e.is_object() && feed::text(e, "Name", r.Name) && feed::text(e, "Code", r.Code) &&
                    feed::integer(e, "Kesh", r.Kesh) && feed::integer(e, "Gold", r.Gold) &&
                    feed::codes(e, "PoliceChar", r.PoliceChar) && feed::codes(e, "RobberChar", r.RobberChar) &&
                    feed::codes(e, "PetChar", r.PetChar) && feed::codes(e, "PoliceQuickchat", r.PoliceQuickchat) &&
                    feed::codes(e, "RobberQuickchat", r.RobberQuickchat) && feed::codes(e, "Emote", r.Emote);
    // Entries are kept whole or not at all; a skipped one is named by its zero-based place in the
    // feed.
    if (ok)
      out.codes.push_back(std::move(r));
    else
      out.skipped.push_back("entry " + std::to_string(position) + " has a member of the wrong type");
    ++position;
  }
  return out;
}

RedeemResult redeem(const std::string& input, const std::vector<RedeemData>& feedCodes,
                    const std::vector<std::string>& codeRedeemed, const Catalogs& catalogs, bool guest) {
  RedeemResult out;
  out.code = upperCase(input);
  // Guests are turned away before any lookup, so the answer tells them nothing about whether the
  // code exists.
  if (guest) {
    out.status = RedeemResult::Status::Guest;
    return out;
  }
  // The comparison is exact, so the claimed list must hold upper-case codes, as returned in
  // out.code.
  if (std::find(codeRedeemed.begin(), codeRedeemed.end(), out.code) != codeRedeemed.end()) {
    out.status = RedeemResult::Status::AlreadyClaimed;
    return out;
  }
  bool matched = false;
  for (const auto& r : feedCodes) {
    // Records without a code can never be redeemed, and empty input matches nothing.
    if (r.Code.empty() || out.code.empty() || upperCase(r.Code) != out.code) continue;
    matched = true;
    // A zero or negative amount adds no grant, so a record cannot take currency away.
    if (r.Kesh >= 1) out.grants.push_back(Grant::kesh(r.Kesh));
    if (r.Gold >= 1) out.grants.push_back(Grant::goldbar(r.Gold));
    const std::pair<ItemKind, const std::vector<std::string>*> lists[] = {
        {ItemKind::PoliceChar, &r.PoliceChar},
        {ItemKind::RobberChar, &r.RobberChar},
        {ItemKind::Pet, &r.PetChar},
        {ItemKind::PoliceQuickchat, &r.PoliceQuickchat},
        {ItemKind::RobberQuickchat, &r.RobberQuickchat},
        {ItemKind::Emote, &r.Emote}};
    for (const auto& [kind, codes] : lists)
      for (const auto& code : *codes) {
        // Only items found in the catalogs are granted; other codes are reported while the rest of
        // the record still counts.
        if (findItem(catalogs, kind, code))
          out.grants.push_back(Grant::item(kind, code));
        else
          out.unknownItems.push_back(code);
      }
  }
  // The status follows the match alone, so a record whose items are all unknown still gives
  // Granted, with an empty grant list.
  out.status = matched ? RedeemResult::Status::Granted : RedeemResult::Status::Invalid;
  return out;
}

}  // namespace kop::economy
