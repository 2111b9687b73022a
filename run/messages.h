// What the run says to the user, in the shown language (written in Czech, run/catalogue.h),
// whatever front end shows it: why a value typed was
// refused, why a network was refused, what a loaded file lacked. One wording for every front end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "run/catalogue.h"
#include "run/trainer.h"

// A learning rate typed out of range or not a number.
inline constexpr const char* kBadRateMessage =
    N_("Rychlost učení musí být číslo od 0 do 10, například 0,1.");
// A momentum typed out of range or not a number.
inline constexpr const char* kBadMomentumMessage =
    N_("Setrvačnost musí být číslo od 0 do méně než 1, například 0,5.");
// A weight typed that is not a number or beyond kMaxEditedWeight.
inline constexpr const char* kBadWeightMessage =
    N_("Váha musí být číslo od -1 000 000 do 1 000 000.");
// A weight asked of a place the network lacks.
inline constexpr const char* kNoSuchWeightMessage = N_("Síť takovou váhu nemá.");
// A run seed typed that is not a whole number from 0 to 2^64 - 1.
inline constexpr const char* kBadSeedMessage =
    N_("Semínko běhu musí být celé číslo od 0 do 18 446 744 073 709 551 615.");
// A network file whose run section was damaged and so ignored (a warning: the network loaded).
inline constexpr const char* kDamagedRunMessage = N_(
    "Záznam o běhu v souboru je poškozený, a proto se nepoužil. Síť se načetla, ale učení začíná "
    "znovu s výchozí rychlostí a setrvačností.");

// Ctrl+Z with no hand edit since the last batch (a link that takes back more edits than it made).
inline constexpr const char* kNothingToUndoMessage =
    N_("Není žádná ruční úprava váhy, kterou by šlo vrátit.");
// A link that goes on from a snapshot the run does not have.
inline constexpr const char* kNoSuchSnapshotMessage =
    N_("Odkaz chce pokračovat ze stavu běhu, který běh nemá.");
// "Sdílet odkaz" for a run that went on from a network file: no link can repeat it.
inline constexpr const char* kNoRecipeMessage = N_(
    "Tento běh navazuje na síť načtenou ze souboru, a tak ho odkaz zopakovat neumí. Odkaz bude mít "
    "běh, který začne tlačítkem „Opakovat“.");

// A text given as a link (pasted, on the command line) that holds no run.
inline constexpr const char* kNoLinkMessage =
    N_("Text není odkaz na běh TavoMove: za znakem # v něm chybí tvar sítě, semínko nebo dávky "
       "učení.");
// "Sdílet odkaz" and its hint.
inline constexpr const char* kShareLinkCaption = N_("Sdílet odkaz");
inline constexpr const char* kShareLinkHint =
    N_("Zkopírovat odkaz, který tento běh zopakuje: tvar, semínko, učení i ruční úpravy. Odkaz "
       "vložený do tohoto okna (Ctrl+V) běh zopakuje.");
// The window's "Sdílet odkaz": where the link went.
inline constexpr const char* kLinkCopiedMessage =
    N_("Odkaz, který tento běh zopakuje, je ve schránce.");

// The one wording of a network refused as too large, whatever the command that refused it.
std::string TooLargeMessage(const NetworkTooLargeError& e);

// A topology text that builds no network with outputs ("abc", "", "4--2", "4-0-2"), refused by
// "Vytvořit síť", "Opakovat" and a link; the network that was there stays.
std::string NoNetworkTopologyMessage(std::string_view topology);
// A file that holds no network with outputs (random bytes, an empty file, another INI file),
// refused by a load; the network that was there stays.
inline constexpr const char* kNoNetworkFileMessage =
    N_("Soubor neobsahuje síť s výstupy (sekci [NEURON NETWORK] s klíčem Network, například "
       "Network=4-5-2), a proto se nenačetl. Síť zůstala, jak byla.");
// A network file that loaded although its value of `key` was `problem` (as NetworkFileFault
// gives them): a warning, the network loaded as the file reads.
std::string LenientLoadMessage(const std::string& key, const std::string& problem);

// A network exported as an ONNX model that has none: no layers, or a layer without neurons.
inline constexpr const char* kNoModelMessage =
    N_("Síť bez vrstev nebo s vrstvou bez neuronů nelze uložit jako model ONNX.");
// A network exported as code that has none, for the same reasons.
inline constexpr const char* kNoCodeMessage =
    N_("Síť bez vrstev nebo s vrstvou bez neuronů nelze uložit jako kód.");

// A picture, a table or a network that could not be written to `fileName` (as the user named
// it): what the file held before is left as it was.
std::string SaveFailedMessage(const std::string& fileName);

// The status line of "Učení" for the count `count` that the box's `text` was read as (leading
// blanks and a sign, then digits up to the first other character, at most 2 147 483 647): while
// `learned` is not given, what the batch learns ("Učí se 1 vzor (přečteno z „1 000“)."), after
// it what it learned or where it was stopped; the text read is named when the count is not the
// whole of it. A count below 1 says why nothing is learned.
std::string LearnNote(std::string_view text, std::int64_t count,
                      std::optional<std::int64_t> learned = std::nullopt);

// The status line while a link's run is replayed: its step and the examples learned of all its
// batches.
std::string ReplayProgressNote(std::int64_t step, std::int64_t steps, std::int64_t learned,
                               std::int64_t total);
// The status line of a replay cancelled (Escape, "Zrušit"): the step where it stopped and the
// examples learned of all.
std::string ReplayStoppedNote(std::int64_t step, std::int64_t steps, std::int64_t learned,
                              std::int64_t total);

// The map of many runs ("Mapa běhů"): boxes that cannot be read.
inline constexpr const char* kMapBadRatesMessage =
    N_("Rychlosti učení napište jako čísla od 0 do 10 oddělená středníkem, každé jednou, například "
       "0,05; 0,1; 0,3.");
inline constexpr const char* kMapBadMomentaMessage =
    N_("Setrvačnosti napište jako čísla od 0 do méně než 1 oddělená středníkem, každé jednou, "
       "například 0; 0,5; 0,9.");
inline constexpr const char* kMapBadSeedsMessage =
    N_("Semínka napište jako celá čísla nebo rozsahy oddělené čárkou, každé jednou, například 1-10 "
       "nebo 1, 4, 9.");
inline constexpr const char* kMapBadExamplesMessage =
    N_("Počet vzorů každého běhu musí být celé číslo od 1, například 2 000 000.");
inline constexpr const char* kMapBadScoreEveryMessage =
    N_("Hodnocení po kolika vzorech musí být celé číslo od 1, například 100 000.");
inline constexpr const char* kMapTooManyRunsMessage =
    N_("Mapa může mít nejvýš 10 000 běhů (rychlosti × setrvačnosti × semínka).");
