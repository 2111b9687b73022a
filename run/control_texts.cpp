/*
 * Keeps the fixed texts of the controls in one constant table and looks them up by control id. The
 * three public lookups share Find, which scans the table for the row, and each then returns one
 * column of it. N_ leaves a literal unchanged, so callers get the Czech wording and pass it
 * through the catalogue themselves. An id without a row and a column left empty both come back as
 * empty text, so a caller cannot tell them apart.
 */
#include "run/control_texts.h"

#include "run/catalogue.h"
#include "run/messages.h"

// Columns are matched by position: id, caption, accessible name, hint. Write all four in a new
// row: one left out becomes a null pointer, which a string_view must not be built from. Literals
// split over lines join into one text, so the space at the end of a piece matters. The Czech text
// is also the catalogue's key, so rewording it here needs the same change there.
const ControlText kControlTexts[] = {
    // The main window.
    {"Label1",
     N_("Tvar neuronové sítě (např.: 4-5-2, 4 vstupy X , Y, Xp, Yp nebo 2 X-Xp, Y-Yp a 2 výstupy "
        "dX, dY)"),
     "", ""},
    {"LabelSynapse", N_("Synapse 0"), "", ""},
    {"EditNet", "", N_("Tvar neuronové sítě"), ""},
    {"ButtonBuild", N_("Vytvořit síť"), "", N_("Vytvořit novou neronovou síť")},
    {"ImageIkona", "", N_("Tavo"), N_("Tavo")},
    {"Label2", N_("Učících vzorů"), "", ""},
    {"EditPocet", "", "", N_("Počet vzorků pro učení")},
    {"ButtonUceni", N_("Učení"), "", N_("Naučit nastavený počet vzorků")},
    {"Label3", N_("Celkem vzorů"), "", ""},
    {"LabelCelkem", "", "", N_("Počet naučených vzorků")},
    {"CheckBoxStart", N_("Start"), "", N_("Začít nové učení - rozhodit váhy")},
    {"LabelX", N_("X"), "", N_("Pohyb v ose X")},
    {"LabelY", N_("Y"), "", N_("Pohyb v ose Y")},
    {"ButtonPozice", N_("Nová pozice"), "", N_("Vygeneruje novou pozici na ploše")},
    {"BitBtnLoad", "", N_("Načíst"), N_("Načíst")},
    {"BitBtnSave", "", N_("Uložit"), N_("Uložit")},
    // The page's hint of "Sdílet odkaz" is its own: the page takes no pasted link.
    {"ButtonSdilet", kShareLinkCaption, "", ""},
    {"ButtonNahled", N_("Náhled sítě"), "", N_("Ukázat síť, průběh učení a pole kroků")},
    {"Panel", "", N_("Testovací prostor"), ""},
    {"PanelPlay", "", N_("Neuronová síť"), N_("Neuronová síť")},
    {"PanelPoint", "", N_("Cíl"), N_("Cíl")},
    {"Label4", N_("Kliknutím myší do testovacího prostoru změníte pozici cíle"), "", ""},
    // A long batch's progress and its cancel button; the page's choice of the curve's data has a
    // cancel button of the same caption.
    {"ProgressText", N_("Učení…"), "", ""},
    {"ButtonZrusit", N_("Zrušit"), "", ""},
    {"ButtonDataZrusit", N_("Zrušit"), "", ""},
    // The network view.
    {"preview", "", N_("TavoMove – náhled sítě"), ""},
    {"LabelJazyk", N_("Jazyk"), "", ""},
    {"LabelSeminko", N_("Semínko běhu"), "", ""},
    {"EditSeminko", "", "", N_("Semínko, ze kterého běh losuje váhy, vzory i pozice")},
    {"ButtonOpakovat", N_("Opakovat"), "",
     N_("Vytvořit síť z pole tvaru znovu s tímto semínkem: stejná klepnutí pak zopakují stejný "
        "běh")},
    {"CheckBoxPole", N_("Pole kroků"), "",
     N_("Ukázat na hrací ploše, kam by síť táhla z každého místa k cíli")},
    {"BoxSit", N_("Síť"), "", ""},
    {"ViewSit", "", N_("Diagram sítě"), ""},
    {"EditVaha", "", N_("Váha"),
     N_("Napište novou váhu a potvrďte klávesou Enter; kolečko myši nad spojením či neuronem ji "
        "mění o 0,1, se Shiftem o 0,01. Ctrl+Z vrátí úpravu.")},
    {"BoxPrubeh", N_("Průběh učení"), "", ""},
    {"LabelRychlost", N_("Rychlost učení"), "",
     N_("Jak velkým krokem síť mění váhy podle chyby každého vzoru (0 až 10, výchozí 0,1). Při 0 "
        "se síť nic nového nenaučí, jen se váhy ještě dotočí setrvačností posledních změn.")},
    {"EditRychlost", "", "",
     N_("Jak velkým krokem síť mění váhy podle chyby každého vzoru (0 až 10, výchozí 0,1). Při 0 "
        "se síť nic nového nenaučí, jen se váhy ještě dotočí setrvačností posledních změn.")},
    {"LabelSetrvacnost", N_("Setrvačnost"), "",
     N_("Kolik z minulé změny váhy se přidá k nové (0 až méně než 1, výchozí 0,5): víc "
        "setrvačnosti učení zrychlí, ale váhy pak mohou přestřelit a kolísat.")},
    {"EditSetrvacnost", "", "",
     N_("Kolik z minulé změny váhy se přidá k nové (0 až méně než 1, výchozí 0,5): víc "
        "setrvačnosti učení zrychlí, ale váhy pak mohou přestřelit a kolísat.")},
    {"ChartUceni", "", N_("Průběh učení"), ""},
    {"SliderHistorie", "", N_("Historie běhu"),
     N_("Zpět po stavech sítě po každé dávce učení: šipky vlevo a vpravo krokují, Home a End "
        "skočí na první a poslední")},
    {"ButtonNejlepsi", N_("Nejlepší"), "",
     N_("Ukázat stav s nejvyšším zásahem (při shodě s lepším směrem, pak dřívější)")},
    {"ButtonPosledni", N_("Poslední"), "", N_("Vrátit se k síti, jak se právě učí (End)")},
    {"ButtonPokracovat", N_("Pokračovat odsud"), "",
     N_("Učit se dál z ukázaného stavu: pozdější stavy zůstanou v průběhu jako opuštěná větev, "
        "dokud je nenahradí další dávka")},
};
// The header declares the array without its size, so other files cannot use sizeof or a range-for
// on it and need this count.
const std::size_t kControlTextCount = sizeof kControlTexts / sizeof kControlTexts[0];

namespace {

// Returns the first matching row, so a second row with the same id would never be reached.
const ControlText* Find(std::string_view id) {
  for (const ControlText& c : kControlTexts) {
    // Compares characters, not pointers, and case counts: "label2" does not find "Label2".
    if (id == c.Id) return &c;
  }
  return nullptr;
}

}  // namespace

// "ButtonBuild" gives "Vytvořit síť"; "EditNet" gives empty text, as its row has a name but no
// caption.
std::string_view ControlCaption(std::string_view id) {
  const ControlText* c = Find(id);
  // The view for an unknown id has a null data(), unlike that of an empty column, so test it with
  // empty() rather than through the pointer.
  return c ? c->Caption : std::string_view();
}

// There is no fallback to the caption: "ButtonNejlepsi" has the caption "Nejlepší" but gives an
// empty name.
std::string_view ControlName(std::string_view id) {
  const ControlText* c = Find(id);
  return c ? c->Name : std::string_view();
}

// Rows do not share hints: "LabelRychlost" and "EditRychlost" each carry a copy, and both must be
// edited to stay alike.
std::string_view ControlHint(std::string_view id) {
  const ControlText* c = Find(id);
  return c ? c->Hint : std::string_view();
}
