// Names of disconnect causes and texts of join failures, as shown to players.
#include "platform/network.h"

namespace kop::net {

const char* disconnectCauseName(DisconnectCause cause) {
  switch (cause) {
    case DisconnectCause::None:
      return "None";
    case DisconnectCause::DisconnectByClientLogic:
      return "DisconnectByClientLogic";
    case DisconnectCause::ServerTimeout:
      return "ServerTimeout";
    case DisconnectCause::ClientTimeout:
      return "ClientTimeout";
    case DisconnectCause::MaxCcuReached:
      return "MaxCcuReached";
    case DisconnectCause::DisconnectByServerLogic:
      return "DisconnectByServerLogic";
    case DisconnectCause::InvalidAppId:
      return "InvalidAppId";
    case DisconnectCause::InvalidRegion:
      return "InvalidRegion";
    case DisconnectCause::ProtocolMismatch:
      return "ProtocolMismatch";
    case DisconnectCause::ConnectFailed:
      return "ConnectFailed";
    case DisconnectCause::ServerShutdown:
      return "ServerShutdown";
  }
  return "Unknown";
}

const char* joinErrorText(JoinError code) {
  switch (code) {
    case JoinError::None:
      return "";
    case JoinError::RoomFull:
      return "Game full";
    case JoinError::RoomClosed:
      return "Game closed";
    case JoinError::RoomNotFound:
      return "Game does not exist";
    case JoinError::NoMatchFound:
      return "No match found";
    case JoinError::NameTaken:
      return "A game with the specified name already exists";
    case JoinError::InvalidOptions:
      return "Invalid room name or size";
    case JoinError::ServerFull:
      return "The server cannot hold more rooms";
    case JoinError::NotAllowed:
      return "Operation not allowed in the current state";
  }
  return "Unknown error";
}

}  // namespace kop::net
