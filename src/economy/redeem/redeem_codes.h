#pragma once
// Redeem codes: the records of the code feed and what typing a code into the redeem panel grants.
// Codes are checked here, on the client, against the feed; the profile's "CodeRedeemed" list makes each
// code usable once per account (and the cloud refuses a list that would record it twice).
#include <cstdint>
#include <string>
#include <vector>

#include "economy/bundles/item_kinds.h"

namespace kop::economy {

struct RedeemData {
  std::string Name;  // for the people who publish the feed
  std::string Code;  // compared without regard to letter case
  std::int32_t Kesh = 0;
  std::int32_t Gold = 0;
  std::vector<std::string> PoliceChar, RobberChar, PetChar, PoliceQuickchat, RobberQuickchat, Emote;
};

struct RedeemFeed {
  std::vector<RedeemData> codes;     // readable entries, in feed order
  std::vector<std::string> skipped;  // why each unreadable entry was left out
  std::string error;                 // not empty: the body is no feed at all and must not replace the last one
};
RedeemFeed parseRedeemFeed(const std::string& body);

struct RedeemResult {
  enum class Status { Granted, AlreadyClaimed, Invalid, Guest } status = Status::Invalid;
  std::string code;                       // the input in upper case: what "CodeRedeemed" records
  std::vector<Grant> grants;              // in pop-up order
  std::vector<std::string> unknownItems;  // item codes of matching records that no catalog has: not granted
};

// What entering `input` grants. Every record whose code matches is granted, in feed order; kesh and
// goldbar only when 1 or more.
RedeemResult redeem(const std::string& input, const std::vector<RedeemData>& feed,
                    const std::vector<std::string>& codeRedeemed, const Catalogs& catalogs, bool guest);

std::string upperCase(std::string text);

}  // namespace kop::economy
