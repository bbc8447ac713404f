#pragma once
// A few catalog entries with known refund values, so the money rules are checked against numbers the
// test states rather than against whatever the shipped catalogs hold.
#include "economy/catalogs/catalogs.h"

namespace kop::economy::test {

inline animatorInfo character(const char* code, std::int32_t refund) {
  animatorInfo a;
  a.code = code;
  a.name = code;
  a.refundValue = refund;
  return a;
}

inline Catalogs smallCatalogs() {
  Catalogs c;
  c.policeCharacters.animatorLists = CatalogList<animatorInfo>({character("POL01", 100), character("POL02", 200)});
  c.robberCharacters.animatorLists = CatalogList<animatorInfo>({character("ROB01", 100), character("ROB02", 150)});
  animatorInfo2 pet;
  pet.code = "PET02";
  pet.refundValue = 80;
  c.pets.animatorLists = CatalogList<animatorInfo2>({pet});
  ChatDetails police, robber;
  police.name = "PQC05";
  police.refundValue = 10;
  robber.name = "RQC05";
  robber.refundValue = 10;
  c.quickChats.policeChatList = CatalogList<ChatDetails>({police});
  c.quickChats.robberChatList = CatalogList<ChatDetails>({robber});
  EmoteDetails laugh, wave;
  laugh.name = "Laugh";
  laugh.refundValue = 20;
  wave.name = "Wave";
  wave.refundValue = 10;
  c.emotes.emoteList = CatalogList<EmoteDetails>({laugh, wave});
  return c;
}

}  // namespace kop::economy::test
