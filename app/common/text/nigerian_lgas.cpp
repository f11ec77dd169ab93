/*
 * Finds the local government areas of a Nigerian state by its name. The names are kept as plain C
 * strings in kAreas, and the first lookup with a non-blank name turns them into a hash of Qt
 * strings that later lookups share. lgasForState trims the name it gets, looks it up in that hash
 * and hands out a reference to the stored list, or to one shared empty list when there is nothing
 * to find. Nothing changes the hash once it is filled, which is what keeps those references valid.
 */
#include "app/common/text/nigerian_lgas.h"

#include <QHash>

namespace {

// One row of the source table. The area names sit in an array that the language keeps alive along
// with kAreas, because the rows are written out in its own initializer. A row built elsewhere and
// copied would not carry its names with it, since copying an initializer_list copies no elements.
struct StateAreas {
  // Becomes the lookup key exactly as written, so capitals, spaces and brackets count: the capital
  // territory is found as "FCT (Abuja)", not as "FCT" or "Abuja". Changing a spelling here makes
  // lookups by the old one return the empty list.
  const char *state;
  // Names are unique only within their state: "Obi" stands under both Benue and Nasarawa,
  // "Surulere" under Lagos and Oyo, "Bassa" under Kogi and Plateau. An area name alone therefore
  // can't tell which state is meant; keep the state with it.
  std::initializer_list<const char *> areas;
};

// Each list keeps its own fixed order; it is mostly alphabetical, but not everywhere.
const StateAreas kAreas[] = {
    {"Abia", {"Aba North", "Aba South", "Arochukwu", "Bende", "Ikwuano", "Isiala Ngwa North",
              "Isiala Ngwa South", "Isuikwuato", "Obi Ngwa", "Ohafia", "Osisioma", "Ugwunagbo", "Ukwa East",
              "Ukwa West", "Umuahia North", "Umuahia South", "Umu Nneochi"}},
    {"Adamawa", {"Demsa", "Fufure", "Ganye", "Gayuk", "Gombi", "Grie", "Hong", "Jada", "Lamurde", "Madagali",
                 "Maiha", "Mayo Belwa", "Michika", "Mubi North", "Mubi South", "Numan", "Shelleng", "Song",
                 "Toungo", "Yola North", "Yola South"}},
    {"Akwa Ibom", {"Abak", "Eastern Obolo", "Eket", "Esit Eket", "Essien Udim", "Etim Ekpo", "Etinan", "Ibeno",
                   "Ibesikpo Asutan", "Ibiono-Ibom", "Ika", "Ikono", "Ikot Abasi", "Ikot Ekpene", "Ini", "Itu",
                   "Mbo", "Mkpat-Enin", "Nsit-Atai", "Nsit-Ibom", "Nsit-Ubium", "Obot Akara", "Okobo", "Onna",
                   "Oron", "Oruk Anam", "Udung-Uko", "Ukanafun", "Uruan", "Urue-Offong/Oruko", "Uyo"}},
    {"Anambra", {"Aguata", "Anambra East", "Anambra West", "Anaocha", "Awka North", "Awka South", "Ayamelum",
                 "Dunukofia", "Ekwusigo", "Idemili North", "Idemili South", "Ihiala", "Njikoka", "Nnewi North",
                 "Nnewi South", "Ogbaru", "Onitsha North", "Onitsha South", "Orumba North", "Orumba South",
                 "Oyi"}},
    {"Bauchi", {"Alkaleri", "Bauchi", "Bogoro", "Damban", "Darazo", "Dass", "Gamawa", "Ganjuwa", "Giade",
                "Itas/Gadau", "Jama'are", "Katagum", "Kirfi", "Misau", "Ningi", "Shira", "Tafawa Balewa", "Toro",
                "Warji", "Zaki"}},
    {"Bayelsa", {"Brass", "Ekeremor", "Kolokuma/Opokuma", "Nembe", "Ogbia", "Sagbama", "Southern Ijaw",
                 "Yenagoa"}},
    {"Benue", {"Ado", "Agatu", "Apa", "Buruku", "Gboko", "Guma", "Gwer East", "Gwer West", "Katsina-Ala",
               "Konshisha", "Kwande", "Logo", "Makurdi", "Obi", "Ogbadibo", "Ohimini", "Oju", "Okpokwu",
               "Oturkpo", "Tarka", "Ukum", "Ushongo", "Vandeikya"}},
    {"Borno", {"Abadam", "Askira/Uba", "Bama", "Bayo", "Biu", "Chibok", "Damboa", "Dikwa", "Gubio", "Guzamala",
               "Gwoza", "Hawul", "Jere", "Kaga", "Kala/Balge", "Konduga", "Kukawa", "Kwaya Kusar", "Mafa",
               "Magumeri", "Maiduguri", "Marte", "Mobbar", "Monguno", "Ngala", "Nganzai", "Shani"}},
    {"Cross River", {"Abi", "Akamkpa", "Akpabuyo", "Bakassi", "Bekwarra", "Biase", "Boki", "Calabar Municipal",
                     "Calabar South", "Etung", "Ikom", "Obanliku", "Obubra", "Obudu", "Odukpani", "Ogoja",
                     "Yakuur", "Yala"}},
    {"Delta", {"Aniocha North", "Aniocha South", "Bomadi", "Burutu", "Ethiope East", "Ethiope West",
               "Ika North East", "Ika South", "Isoko North", "Isoko South", "Ndokwa East", "Ndokwa West", "Okpe",
               "Oshimili North", "Oshimili South", "Patani", "Sapele", "Udu", "Ughelli North", "Ughelli South",
               "Ukwuani", "Uvwie", "Warri North", "Warri South", "Warri South West"}},
    {"Ebonyi", {"Abakaliki", "Afikpo North", "Afikpo South", "Ebonyi", "Ezza North", "Ezza South", "Ikwo",
                "Ishielu", "Ivo", "Izzi", "Ohaozara", "Ohaukwu", "Onicha"}},
    {"Edo", {"Akoko-Edo", "Egor", "Esan Central", "Esan North-East", "Esan South-East", "Esan West",
             "Etsako Central", "Etsako East", "Etsako West", "Igueben", "Ikpoba Okha", "Oredo", "Orhionmwon",
             "Ovia North-East", "Ovia South-West", "Owan East", "Owan West", "Uhunmwonde"}},
    {"Ekiti", {"Ado Ekiti", "Efon", "Ekiti East", "Ekiti South-West", "Ekiti West", "Emure", "Gbonyin",
               "Ido Osi", "Ijero", "Ikere", "Ikole", "Ilejemeje", "Irepodun/Ifelodun", "Ise/Orun", "Moba",
               "Oye"}},
    {"Enugu", {"Aninri", "Awgu", "Enugu East", "Enugu North", "Enugu South", "Ezeagu", "Igbo Etiti",
               "Igbo Eze North", "Igbo Eze South", "Isi Uzo", "Nkanu East", "Nkanu West", "Nsukka", "Oji River",
               "Udenu", "Udi", "Uzo-Uwani"}},
    {"FCT (Abuja)", {"Abaji", "Abuja Municipal", "Bwari", "Gwagwalada", "Kuje", "Kwali"}},
    {"Gombe", {"Akko", "Balanga", "Billiri", "Dukku", "Funakaye", "Gombe", "Kaltungo", "Kwami", "Nafada",
               "Shongom", "Yamaltu/Deba"}},
    {"Imo", {"Aboh Mbaise", "Ahiazu Mbaise", "Ehime Mbano", "Ezinihitte", "Ideato North", "Ideato South",
             "Ihitte/Uboma", "Ikeduru", "Isiala Mbano", "Isu", "Mbaitoli", "Ngor Okpala", "Njaba", "Nkwerre",
             "Nwangele", "Obowo", "Oguta", "Ohaji/Egbema", "Okigwe", "Orlu", "Orsu", "Oru East", "Oru West",
             "Owerri Municipal", "Owerri North", "Owerri West", "Onuimo"}},
    {"Jigawa", {"Auyo", "Babura", "Biriniwa", "Birnin Kudu", "Buji", "Dutse", "Gagarawa", "Garki", "Gumel",
                "Guri", "Gwaram", "Gwiwa", "Hadejia", "Jahun", "Kafin Hausa", "Kaugama", "Kazaure",
                "Kiri Kasama", "Kiyawa", "Maigatari", "Malam Madori", "Miga", "Ringim", "Roni",
                "Sule Tankarkar", "Taura", "Yankwashi"}},
    {"Kaduna", {"Birnin Gwari", "Chikun", "Giwa", "Igabi", "Ikara", "Jaba", "Jema'a", "Kachia", "Kaduna North",
                "Kaduna South", "Kagarko", "Kajuru", "Kaura", "Kauru", "Kubau", "Kudan", "Lere", "Makarfi",
                "Sabon Gari", "Sanga", "Soba", "Zangon Kataf", "Zaria"}},
    {"Kano", {"Ajingi", "Albasu", "Bagwai", "Bebeji", "Bichi", "Bunkure", "Dala", "Dambatta", "Dawakin Kudu",
              "Dawakin Tofa", "Doguwa", "Fagge", "Gabasawa", "Garko", "Garun Mallam", "Gaya", "Gezawa", "Gwale",
              "Gwarzo", "Kabo", "Kano Municipal", "Karaye", "Kibiya", "Kiru", "Kumbotso", "Kunchi", "Kura",
              "Madobi", "Makoda", "Minjibir", "Nasarawa", "Rano", "Rimin Gado", "Rogo", "Shanono", "Sumaila",
              "Takai", "Tarauni", "Tofa", "Tsanyawa", "Tudun Wada", "Ungogo", "Warawa", "Wudil"}},
    {"Katsina", {"Bakori", "Batagarawa", "Batsari", "Baure", "Bindawa", "Charanchi", "Dandume", "Danja",
                 "Dan Musa", "Daura", "Dutsi", "Dutsin Ma", "Faskari", "Funtua", "Ingawa", "Jibia", "Kafur",
                 "Kaita", "Kankara", "Kankia", "Katsina", "Kurfi", "Kusada", "Mai'Adua", "Malumfashi", "Mani",
                 "Mashi", "Matazu", "Musawa", "Rimi", "Sabuwa", "Safana", "Sandamu", "Zango"}},
    {"Kebbi", {"Aleiro", "Arewa Dandi", "Argungu", "Augie", "Bagudo", "Birnin Kebbi", "Bunza", "Dandi", "Fakai",
               "Gwandu", "Jega", "Kalgo", "Koko/Besse", "Maiyama", "Ngaski", "Sakaba", "Shanga", "Suru",
               "Wasagu/Danko", "Yauri", "Zuru"}},
    {"Kogi", {"Adavi", "Ajaokuta", "Ankpa", "Bassa", "Dekina", "Ibaji", "Idah", "Igalamela Odolu", "Ijumu",
              "Kabba/Bunu", "Kogi", "Lokoja", "Mopa Muro", "Ofu", "Ogori/Magongo", "Okehi", "Okene",
              "Olamaboro", "Omala", "Yagba East", "Yagba West"}},
    {"Kwara", {"Asa", "Baruten", "Edu", "Ekiti", "Ifelodun", "Ilorin East", "Ilorin South", "Ilorin West",
               "Irepodun", "Isin", "Kaiama", "Moro", "Offa", "Oke Ero", "Oyun", "Pategi"}},
    {"Lagos", {"Agege", "Ajeromi-Ifelodun", "Alimosho", "Amuwo-Odofin", "Apapa", "Badagry", "Epe", "Eti Osa",
               "Ibeju-Lekki", "Ifako-Ijaiye", "Ikeja", "Ikorodu", "Kosofe", "Lagos Island", "Lagos Mainland",
               "Mushin", "Ojo", "Oshodi-Isolo", "Shomolu", "Surulere"}},
    {"Nasarawa", {"Akwanga", "Awe", "Doma", "Karu", "Keana", "Keffi", "Kokona", "Lafia", "Nasarawa",
                  "Nasarawa Egon", "Obi", "Toto", "Wamba"}},
    {"Niger", {"Agaie", "Agwara", "Bida", "Borgu", "Bosso", "Chanchaga", "Edati", "Gbako", "Gurara", "Katcha",
               "Kontagora", "Lapai", "Lavun", "Magama", "Mariga", "Mashegu", "Mokwa", "Munya", "Paikoro", "Rafi",
               "Rijau", "Shiroro", "Suleja", "Tafa", "Wushishi"}},
    {"Ogun", {"Abeokuta North", "Abeokuta South", "Ado-Odo/Ota", "Egbado North", "Egbado South", "Ewekoro",
              "Ifo", "Ijebu East", "Ijebu North", "Ijebu North East", "Ijebu Ode", "Ikenne", "Imeko Afon",
              "Ipokia", "Obafemi Owode", "Odeda", "Odogbolu", "Ogun Waterside", "Remo North", "Shagamu"}},
    {"Ondo", {"Akoko North-East", "Akoko North-West", "Akoko South-West", "Akoko South-East", "Akure North",
              "Akure South", "Ese Odo", "Idanre", "Ifedore", "Ilaje", "Ile Oluji/Okeigbo", "Irele", "Odigbo",
              "Okitipupa", "Ondo East", "Ondo West", "Ose", "Owo"}},
    {"Osun", {"Atakunmosa East", "Atakunmosa West", "Aiyedaade", "Aiyedire", "Boluwaduro", "Boripe",
              "Ede North", "Ede South", "Egbedore", "Ejigbo", "Ife Central", "Ife East", "Ife North",
              "Ife South", "Ifedayo", "Ifelodun", "Ila", "Ilesa East", "Ilesa West", "Irepodun", "Irewole",
              "Isokan", "Iwo", "Obokun", "Odo Otin", "Ola Oluwa", "Olorunda", "Oriade", "Orolu", "Osogbo"}},
    {"Oyo", {"Afijio", "Akinyele", "Atiba", "Atisbo", "Egbeda", "Ibadan North", "Ibadan North-East",
             "Ibadan North-West", "Ibadan South-East", "Ibadan South-West", "Ibarapa Central", "Ibarapa East",
             "Ibarapa North", "Ido", "Irepo", "Iseyin", "Itesiwaju", "Iwajowa", "Kajola", "Lagelu",
             "Ogbomosho North", "Ogbomosho South", "Ogo Oluwa", "Olorunsogo", "Oluyole", "Ona Ara", "Orelope",
             "Ori Ire", "Oyo East", "Oyo West", "Saki East", "Saki West", "Surulere"}},
    {"Plateau", {"Barkin Ladi", "Bassa", "Bokkos", "Jos East", "Jos North", "Jos South", "Kanam", "Kanke",
                 "Langtang North", "Langtang South", "Mangu", "Mikang", "Pankshin", "Qua'an Pan", "Riyom",
                 "Shendam", "Wase"}},
    {"Rivers", {"Abua/Odual", "Ahoada East", "Ahoada West", "Akuku-Toru", "Andoni", "Asari-Toru", "Bonny",
                "Degema", "Eleme", "Emuoha", "Etche", "Gokana", "Ikwerre", "Khana", "Obio/Akpor",
                "Ogba/Egbema/Ndoni", "Ogu/Bolo", "Okrika", "Omuma", "Opobo/Nkoro", "Oyigbo", "Port Harcourt",
                "Tai"}},
    {"Sokoto", {"Binji", "Bodinga", "Dange Shuni", "Gada", "Goronyo", "Gudu", "Gwadabawa", "Illela", "Isa",
                "Kebbe", "Kware", "Rabah", "Sabon Birni", "Shagari", "Silame", "Sokoto North", "Sokoto South",
                "Tambuwal", "Tangaza", "Tureta", "Wamako", "Wurno", "Yabo"}},
    {"Taraba", {"Ardo Kola", "Bali", "Donga", "Gashaka", "Gassol", "Ibi", "Jalingo", "Karim Lamido", "Kurmi",
                "Lau", "Sardauna", "Takum", "Ussa", "Wukari", "Yorro", "Zing"}},
    {"Yobe", {"Bade", "Bursari", "Damaturu", "Fika", "Fune", "Geidam", "Gujba", "Gulani", "Jakusko", "Karasuwa",
              "Machina", "Nangere", "Nguru", "Potiskum", "Tarmuwa", "Yunusari", "Yusufari"}},
    {"Zamfara", {"Anka", "Bakura", "Birnin Magaji/Kiyaw", "Bukkuyum", "Bungudu", "Gummi", "Gusau",
                 "Kaura Namoda", "Maradun", "Maru", "Shinkafi", "Talata Mafara", "Chafe", "Zurmi"}},
};

// Gives the one hash by reference, so a lookup copies neither the table nor its lists.
const QHash<QString, QStringList> &areaTable() {
  // Filled by a lambda that runs once, on the first call. The language makes other threads that
  // arrive meanwhile wait for it, so none can see a half-filled table, and being const it can then
  // be read from several threads without a lock.
  static const QHash<QString, QStringList> table = [] {
    QHash<QString, QStringList> out;
    for (const auto &row : kAreas) {
      // A fresh list for each row, filled in source order and not sorted afterwards, so the order
      // in kAreas is the order callers get: under Zamfara, "Chafe" stays between "Talata Mafara"
      // and "Zurmi".
      QStringList areas;
      // fromLatin1 turns each byte into one character, which suits the plain ASCII names above. A
      // letter outside ASCII, stored as UTF-8 in the source, would come out as two or more wrong
      // characters; such a name would need fromUtf8 here, and in the key below if it is a state's.
      for (const char *a : row.areas) areas << QString::fromLatin1(a);
      // Inserting under a key that is already there replaces its list, so a state's areas must all
      // stand in one row: with two rows for the same state, only the later one's areas would
      // remain. The hash doesn't keep the order of the rows, which matters to no one here as it is
      // read by key only.
      out.insert(QString::fromLatin1(row.state), areas);
    }
    return out;
  }();
  return table;
}

}  // namespace

// No state, a blank name and an unknown name all give the same empty list, so a caller can't tell
// them apart by the result. "  Lagos " gives the 20 areas of Lagos, while "lagos" gives none,
// since only outer spaces are forgiven and not a difference in capitals. The reference stays good
// after the call, so a caller may read it without copying.
const QStringList &lgasForState(const std::optional<QString> &state) {
  // Static because the function returns a reference: a local empty list would be gone by the time
  // the caller read it.
  static const QStringList none;
  // A missing state becomes an empty string here, so one test below covers it together with a name
  // made only of spaces.
  const QString key = state.value_or(QString()).trimmed();
  // Returning before areaTable() means that a form with no state chosen yet doesn't cause the
  // table to be built.
  if (key.isEmpty()) return none;
  const auto &table = areaTable();
  // constFind gives access to the stored list itself. The [] operator on a const hash returns a
  // copy, and a reference to that copy would be left dangling on return.
  const auto it = table.constFind(key);
  // Both branches are const QStringList objects that outlive the call, so the choice yields one of
  // them directly. If one branch were a temporary, such as QStringList(), the expression would
  // make a temporary copy and the returned reference would point to a destroyed list.
  return it == table.constEnd() ? none : *it;
}
