/*
 * Builds the messages that carry values, such as a size or a file name, around fixed Czech
 * wording.
 */
#include "run/messages.h"

#include "fields/field_codec.h"

std::string TooLargeMessage(const NetworkTooLargeError& e) {
  return "Síť je příliš velká: s " + GroupThousands(e.Weights()) + " vahami by zabrala " +
         GroupThousands(MebiBytes(e.Bytes())) + " MiB paměti, smí nejvýše " +
         GroupThousands(kMaxNetworkBytes >> 20) + " MiB (asi " + GroupThousands(e.Limit()) +
         " vah).";
}

std::string SaveFailedMessage(const std::string& fileName) {
  return "Soubor „" + fileName + "“ se nepodařilo uložit. Pokud už existoval, zůstal, jak byl.";
}
