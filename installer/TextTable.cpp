// The table of the installer's texts (Texts.h): a row a text, a column a language, in the order
// of TLanguage: en, de, nl, fr, it, nb, es, sv, fi, pt (Portugal), pt-BR, da. UTF-8 throughout.
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "installer/Texts.h"
#include "pack/Components.h"
#include "platform/MessageBox.h"

namespace {

// Holds the installer's texts in its languages and hands them out as plain C strings. The table is
// written by hand as rows of literals, its order is checked while compiling, and Pack then folds
// it into one block of bytes with an offset for each cell. At run time a lookup is only index
// arithmetic: TextIn turns text and language into a cell, the cell into an offset, and the offset
// into a pointer. The one thing that changes while the program runs is the chosen language, which
// SetRunLanguage sets and which Text and BoxText read at each call, so it has to be set before
// texts are fetched for display.
struct TTextRow {
  // Read only by RowsInOrder. The packed form keeps no Id, so a text is found by the position of
  // its row alone.
  TTextId Id;
  // Indexed by TLanguage, so the position of a literal decides its language. A row needs all
  // twelve: one too many does not compile, and one too few leaves a null pointer at the end, which
  // stops the compilation as soon as Same or Length reads through it during constant evaluation.
  const char* In[LanguageCount];
};

// clang-format off
constexpr TTextRow Table[] = {
  {txWindowCaption, {
    "Larkpost International Pack Intstallation",
    "Larkpost International Pack – Installation",
    "Larkpost International Pack – installatie",
    "Installation de Larkpost International Pack",
    "Installazione di Larkpost International Pack",
    "Installasjon av Larkpost International Pack",
    "Instalación de Larkpost International Pack",
    "Installation av Larkpost International Pack",
    "Larkpost International Pack -asennus",
    "Instalação do Larkpost International Pack",
    "Instalação do Larkpost International Pack",
    "Installation af Larkpost International Pack"}},
  {txDirLabel, {
    "&Larkpost directory:",
    "&Larkpost-Ordner:",
    "&Larkpost-map:",
    "Dossier de &Larkpost\u00a0:",
    "Cartella di &Larkpost:",
    "&Larkpost-mappe:",
    "Carpeta de &Larkpost:",
    "&Larkpost-mapp:",
    "&Larkpost-kansio:",
    "Pasta do &Larkpost:",
    "Pasta do &Larkpost:",
    "&Larkpost-mappe:"}},
  {txLanguagesGroup, {
    "Select languages you want to use for spell checker:",
    "Sprachen für die Rechtschreibprüfung auswählen:",
    "Selecteer de talen voor de spellingcontrole:",
    "Sélectionnez les langues du correcteur orthographique\u00a0:",
    "Selezionare le lingue per il controllo ortografico:",
    "Velg språkene du vil bruke i stavekontrollen:",
    "Seleccione los idiomas del corrector ortográfico:",
    "Välj de språk som stavningskontrollen ska använda:",
    "Valitse oikeinkirjoituksen tarkistuksessa käytettävät kielet:",
    "Selecione os idiomas a utilizar na verificação ortográfica:",
    "Selecione os idiomas para a verificação ortográfica:",
    "Vælg de sprog, som stavekontrollen skal bruge:"}},
  // Windows' own words for its buttons: "Aceptar" is Spanish Windows' OK.
  {txOK, {
    "O&K", "OK", "OK", "OK", "OK", "OK", "Aceptar", "OK", "OK", "OK", "OK", "OK"}},
  {txCancel, {
    "Cancel", "Abbrechen", "Annuleren", "Annuler", "Annulla", "Avbryt", "Cancelar", "Avbryt", "Peruuta",
    "Cancelar", "Cancelar", "Annuller"}},
  {txExtracting, {
    "Extracting files...",
    "Dateien werden extrahiert...",
    "Bestanden uitpakken...",
    "Extraction des fichiers...",
    "Estrazione dei file in corso...",
    "Pakker ut filer...",
    "Extrayendo archivos...",
    "Extraherar filer...",
    "Puretaan tiedostoja...",
    "A extrair ficheiros...",
    "Extraindo arquivos...",
    "Udpakker filer..."}},

  // The check boxes. The languages as each language names them, as Windows lists them.
  {txInterfaceBox, {
    "Install &Multilingual Interface",
    "&Mehrsprachige Benutzeroberfläche installieren",
    "&Meertalige interface installeren",
    "Installer l'interface &multilingue",
    "Installa l'interfaccia &multilingue",
    "Installer flerspråklig &grensesnitt",
    "Instalar la interfaz &multilingüe",
    "Installera flerspråkigt &gränssnitt",
    "Asenna &monikielinen käyttöliittymä",
    "Instalar a interface &multilingue",
    "Instalar a interface &multilíngue",
    "Installer flersproget &brugerflade"}},
  {txBritishBox, {
    "&British English",
    "&Englisch (Vereinigtes Königreich)",
    "&Engels (Verenigd Koninkrijk)",
    "An&glais (Royaume-Uni)",
    "In&glese (Regno Unito)",
    "&Engelsk (Storbritannia)",
    "In&glés (Reino Unido)",
    "&Engelska (Storbritannien)",
    "&Englanti (Iso-Britannia)",
    "In&glês (Reino Unido)",
    "In&glês (Reino Unido)",
    "&Engelsk (Storbritannien)"}},
  {txDutchBox, {
    "&Dutch", "&Niederländisch", "&Nederlands", "&Néerlandais", "&Olandese", "&Nederlandsk", "&Neerlandés",
    "&Nederländska", "&Hollanti", "&Neerlandês", "&Holandês", "&Nederlandsk"}},
  {txFrenchBox, {
    "&French", "&Französisch", "F&rans", "&Français", "&Francese", "&Fransk", "F&rancés", "&Franska", "&Ranska",
    "F&rancês", "F&rancês", "&Fransk"}},
  {txGermanBox, {
    "&German", "&Deutsch", "&Duits", "&Allemand", "&Tedesco", "&Tysk", "&Alemán", "&Tyska", "&Saksa", "&Alemão",
    "&Alemão", "&Tysk"}},
  {txItalianBox, {
    "&Italian", "&Italienisch", "&Italiaans", "&Italien", "&Italiano", "&Italiensk", "&Italiano", "&Italienska",
    "&Italia", "&Italiano", "&Italiano", "&Italiensk"}},
  {txNorwegianBox, {
    "&Norwegian", "N&orwegisch", "N&oors", "No&rvégien", "&Norvegese", "N&orsk", "N&oruego", "N&orska", "&Norja",
    "N&orueguês", "&Norueguês", "N&orsk"}},
  {txSpanishBox, {
    "&Spanish", "&Spanisch", "&Spaans", "&Espagnol", "&Spagnolo", "&Spansk", "&Español", "&Spanska", "Es&panja",
    "&Espanhol", "&Espanhol", "&Spansk"}},
  {txSwedishBox, {
    "S&wedish", "Sch&wedisch", "&Zweeds", "&Suédois", "S&vedese", "S&vensk", "&Sueco", "S&venska", "R&uotsi",
    "&Sueco", "&Sueco", "S&vensk"}},
  {txFinnishBox, {
    "Finnis&h", "Finnisc&h", "&Fins", "Finn&ois", "Finlan&dese", "Fins&k", "&Finés", "Fins&ka", "Su&omi",
    "&Finlandês", "&Finlandês", "Fins&k"}},
  {txPortugueseBox, {
    "Portuguese ",
    "Portugiesisch (Portugal)",
    "Portugees (Portugal)",
    "Portugais (Portugal)",
    "Portoghese (Portogallo)",
    "Portugisisk (Portugal)",
    "Portugués (Portugal)",
    "Portugisiska (Portugal)",
    "Portugali (Portugali)",
    "Português (Portugal)",
    "Português (Portugal)",
    "Portugisisk (Portugal)"}},
  {txBrazilianBox, {
    "Brazilian",
    "Portugiesisch (Brasilien)",
    "Portugees (Brazilië)",
    "Portugais (Brésil)",
    "Portoghese (Brasile)",
    "Portugisisk (Brasil)",
    "Portugués (Brasil)",
    "Portugisiska (Brasilien)",
    "Portugali (Brasilia)",
    "Português (Brasil)",
    "Português (Brasil)",
    "Portugisisk (Brasilien)"}},
  {txDanishBox, {
    "Danish", "Dänisch", "Deens", "Danois", "Danese", "Dansk", "Danés", "Danska", "Tanska", "Dinamarquês",
    "Dinamarquês", "Dansk"}},

  // The English captions are the window layer's own, which it shows until a language is chosen.
  {txInformation, {
    InformationCaption, "Information", "Informatie", "Information", "Informazioni", "Informasjon", "Información",
    "Information", "Tiedot", "Informações", "Informações", "Oplysninger"}},
  {txError, {
    ErrorCaption, "Fehler", "Fout", "Erreur", "Errore", "Feil", "Error", "Fel", "Virhe", "Erro", "Erro", "Fejl"}},

  {txNotInstalled, {
    "Larkpost is not correctly installed\ror an old Larkpost version is used.\r"
    "Please install Larkpost again and then\rrun this program once more",
    "Larkpost ist nicht richtig installiert,\roder es wird eine alte Larkpost-Version verwendet.\r"
    "Installieren Sie Larkpost erneut, und führen Sie\rdieses Programm dann noch einmal aus.",
    "Larkpost is niet goed geïnstalleerd\rof er wordt een oude versie van Larkpost gebruikt.\r"
    "Installeer Larkpost opnieuw en\rvoer dit programma daarna nogmaals uit.",
    "Larkpost n'est pas correctement installé\rou une ancienne version de Larkpost est utilisée.\r"
    "Réinstallez Larkpost, puis\rexécutez à nouveau ce programme.",
    "Larkpost non è installato correttamente\ro si sta usando una versione obsoleta di Larkpost.\r"
    "Reinstallare Larkpost e quindi\reseguire di nuovo questo programma.",
    "Larkpost er ikke riktig installert,\releller en gammel versjon av Larkpost er i bruk.\r"
    "Installer Larkpost på nytt, og\rkjør deretter dette programmet igjen.",
    "Larkpost no está instalado correctamente\ro se está usando una versión antigua de Larkpost.\r"
    "Vuelva a instalar Larkpost y, a continuación,\rejecute de nuevo este programa.",
    "Larkpost är inte korrekt installerat,\releller så används en gammal version av Larkpost.\r"
    "Installera om Larkpost och\rkör sedan det här programmet igen.",
    "Larkpostia ei ole asennettu oikein\rtai käytössä on vanha Larkpost-versio.\r"
    "Asenna Larkpost uudelleen ja\rsuorita sitten tämä ohjelma uudestaan.",
    "O Larkpost não está instalado corretamente\rou está a ser utilizada uma versão antiga do Larkpost.\r"
    "Volte a instalar o Larkpost e, em seguida,\rexecute novamente este programa.",
    "O Larkpost não está instalado corretamente\rou uma versão antiga do Larkpost está sendo usada.\r"
    "Instale o Larkpost novamente e, em seguida,\rexecute este programa mais uma vez.",
    "Larkpost er ikke installeret korrekt,\releller der bruges en gammel version af Larkpost.\r"
    "Geninstaller Larkpost, og\rkør derefter dette program igen."}},
  {txConfirm, {
    "You are about to install Larkpost Language Pack\r\r"
    "Please make sure that Larkpost is not currently running\r"
    "After the installation is finished, Larkpost will be launched\r\r"
    "Press OK if you wish to proceed",
    "Sie sind dabei, das Larkpost-Sprachpaket zu installieren.\r\r"
    "Stellen Sie sicher, dass Larkpost nicht ausgeführt wird.\r"
    "Nach Abschluss der Installation wird Larkpost gestartet.\r\r"
    "Klicken Sie auf \"OK\", um fortzufahren.",
    "U staat op het punt het Larkpost-taalpakket te installeren.\r\r"
    "Zorg ervoor dat Larkpost niet actief is.\r"
    "Na de installatie wordt Larkpost gestart.\r\r"
    "Klik op OK om door te gaan.",
    "Vous êtes sur le point d'installer le module linguistique Larkpost.\r\r"
    "Assurez-vous que Larkpost n'est pas en cours d'exécution.\r"
    "Une fois l'installation terminée, Larkpost sera lancé.\r\r"
    "Cliquez sur OK pour continuer.",
    "Si sta per installare il pacchetto di lingue di Larkpost.\r\r"
    "Assicurarsi che Larkpost non sia in esecuzione.\r"
    "Al termine dell'installazione verrà avviato Larkpost.\r\r"
    "Fare clic su OK per continuare.",
    "Du er i ferd med å installere språkpakken for Larkpost.\r\r"
    "Kontroller at Larkpost ikke kjører.\r"
    "Når installasjonen er fullført, startes Larkpost.\r\r"
    "Klikk OK for å fortsette.",
    "Está a punto de instalar el paquete de idioma de Larkpost.\r\r"
    "Asegúrese de que Larkpost no se esté ejecutando.\r"
    "Cuando finalice la instalación, se iniciará Larkpost.\r\r"
    "Haga clic en Aceptar para continuar.",
    "Du håller på att installera språkpaketet för Larkpost.\r\r"
    "Kontrollera att Larkpost inte körs.\r"
    "När installationen är klar startas Larkpost.\r\r"
    "Klicka på OK för att fortsätta.",
    "Olet asentamassa Larkpostin kielipakettia.\r\r"
    "Varmista, että Larkpost ei ole käynnissä.\r"
    "Kun asennus on valmis, Larkpost käynnistetään.\r\r"
    "Jatka valitsemalla OK.",
    "Está prestes a instalar o pacote de idioma do Larkpost.\r\r"
    "Certifique-se de que o Larkpost não está em execução.\r"
    "Depois de concluída a instalação, o Larkpost será iniciado.\r\r"
    "Clique em OK para continuar.",
    "Você está prestes a instalar o pacote de idiomas do Larkpost.\r\r"
    "Verifique se o Larkpost não está em execução.\r"
    "Quando a instalação for concluída, o Larkpost será iniciado.\r\r"
    "Clique em OK para continuar.",
    "Du er ved at installere sprogpakken til Larkpost.\r\r"
    "Kontrollér, at Larkpost ikke kører.\r"
    "Når installationen er færdig, startes Larkpost.\r\r"
    "Klik på OK for at fortsætte."}},
  {txRunning, {
    "Larkpost is currently running. Please quit the running copy to continue installation.",
    "Larkpost wird gerade ausgeführt. Beenden Sie Larkpost, um die Installation fortzusetzen.",
    "Larkpost is actief. Sluit Larkpost af om door te gaan met de installatie.",
    "Larkpost est en cours d'exécution. Quittez Larkpost pour poursuivre l'installation.",
    "Larkpost è in esecuzione. Chiudere Larkpost per continuare l'installazione.",
    "Larkpost kjører. Avslutt Larkpost for å fortsette installasjonen.",
    "Larkpost se está ejecutando. Cierre Larkpost para continuar con la instalación.",
    "Larkpost körs. Avsluta Larkpost för att fortsätta installationen.",
    "Larkpost on käynnissä. Sulje Larkpost, jotta asennus voi jatkua.",
    "O Larkpost está em execução. Feche o Larkpost para continuar a instalação.",
    "O Larkpost está em execução. Feche o Larkpost para continuar a instalação.",
    "Larkpost kører. Afslut Larkpost for at fortsætte installationen."}},
  {txCompletion, {
    "Language installation complete",
    "Installation der Sprachen abgeschlossen",
    "Installatie van de talen voltooid",
    "Installation des langues terminée",
    "Installazione delle lingue completata",
    "Installasjonen av språkene er fullført",
    "Instalación de idiomas completada",
    "Installationen av språken är klar",
    "Kielten asennus on valmis",
    "Instalação de idiomas concluída",
    "Instalação de idiomas concluída",
    "Installationen af sprogene er fuldført"}},
  {txDamaged, {
    "The language pack in this file is damaged or incomplete.\r\r"
    "Please download it again.",
    "Das Sprachpaket in dieser Datei ist beschädigt oder unvollständig.\r\r"
    "Laden Sie es erneut herunter.",
    "Het taalpakket in dit bestand is beschadigd of onvolledig.\r\r"
    "Download het opnieuw.",
    "Le module linguistique contenu dans ce fichier est endommagé ou incomplet.\r\r"
    "Téléchargez-le à nouveau.",
    "Il pacchetto di lingue contenuto in questo file è danneggiato o incompleto.\r\r"
    "Scaricarlo di nuovo.",
    "Språkpakken i denne filen er skadet eller ufullstendig.\r\r"
    "Last den ned på nytt.",
    "El paquete de idioma de este archivo está dañado o incompleto.\r\r"
    "Vuelva a descargarlo.",
    "Språkpaketet i den här filen är skadat eller ofullständigt.\r\r"
    "Ladda ned det igen.",
    "Tämän tiedoston kielipaketti on vioittunut tai puutteellinen.\r\r"
    "Lataa se uudelleen.",
    "O pacote de idioma contido neste ficheiro está danificado ou incompleto.\r\r"
    "Transfira-o novamente.",
    "O pacote de idiomas deste arquivo está danificado ou incompleto.\r\r"
    "Baixe-o novamente.",
    "Sprogpakken i denne fil er beskadiget eller ufuldstændig.\r\r"
    "Hent den igen."}},
  {txIncomplete, {
    "Language installation incomplete\r\r"
    "Some files could not be installed. The language pack was kept so that you can run this program again.",
    "Installation der Sprachen unvollständig\r\r"
    "Einige Dateien konnten nicht installiert werden. Das Sprachpaket bleibt erhalten, damit Sie dieses "
    "Programm erneut ausführen können.",
    "Installatie van de talen onvolledig\r\r"
    "Sommige bestanden konden niet worden geïnstalleerd. Het taalpakket is bewaard, zodat u dit programma "
    "opnieuw kunt uitvoeren.",
    "Installation des langues incomplète\r\r"
    "Certains fichiers n'ont pas pu être installés. Le module linguistique a été conservé pour que vous "
    "puissiez exécuter à nouveau ce programme.",
    "Installazione delle lingue non completata\r\r"
    "Non è stato possibile installare alcuni file. Il pacchetto di lingue è stato conservato in modo "
    "che sia possibile eseguire di nuovo questo programma.",
    "Installasjonen av språkene er ufullstendig\r\r"
    "Noen filer kunne ikke installeres. Språkpakken ble beholdt, slik at du kan kjøre dette programmet på nytt.",
    "Instalación de idiomas incompleta\r\r"
    "No se pudieron instalar algunos archivos. Se ha conservado el paquete de idioma para que pueda volver a "
    "ejecutar este programa.",
    "Installationen av språken är ofullständig\r\r"
    "Vissa filer kunde inte installeras. Språkpaketet har sparats så att du kan köra programmet igen.",
    "Kielten asennus jäi kesken\r\r"
    "Joitakin tiedostoja ei voitu asentaa. Kielipaketti säilytettiin, jotta voit suorittaa tämän ohjelman "
    "uudelleen.",
    "Instalação de idiomas incompleta\r\r"
    "Não foi possível instalar alguns ficheiros. O pacote de idioma foi mantido para que possa executar este "
    "programa novamente.",
    "Instalação de idiomas incompleta\r\r"
    "Não foi possível instalar alguns arquivos. O pacote de idiomas foi mantido para que você possa executar "
    "este programa novamente.",
    "Installationen af sprogene er ufuldstændig\r\r"
    "Nogle filer kunne ikke installeres. Sprogpakken er bevaret, så du kan køre dette program igen."}},
  {txRunAsAdministrator, {
    "\rIf Larkpost is in a folder that needs administrator rights, such as Program Files, "
    "run this program as administrator.",
    "\rWenn sich Larkpost in einem Ordner befindet, für den Administratorrechte erforderlich sind (z.\u00a0B. "
    "\"Programme\"), führen Sie dieses Programm als Administrator aus.",
    "\rAls Larkpost in een map staat waarvoor beheerdersrechten nodig zijn, zoals Program Files, voer dit "
    "programma dan als administrator uit.",
    "\rSi Larkpost se trouve dans un dossier qui nécessite des droits d'administrateur, tel que Programmes, "
    "exécutez ce programme en tant qu'administrateur.",
    "\rSe Larkpost si trova in una cartella che richiede diritti di amministratore, ad esempio Programmi, "
    "eseguire questo programma come amministratore.",
    "\rHvis Larkpost ligger i en mappe som krever administratorrettigheter, for eksempel Programfiler, må du "
    "kjøre dette programmet som administrator.",
    "\rSi Larkpost está en una carpeta que requiere derechos de administrador, como Archivos de programa, "
    "ejecute este programa como administrador.",
    "\rOm Larkpost finns i en mapp som kräver administratörsbehörighet, till exempel Program, kör du "
    "programmet som administratör.",
    "\rJos Larkpost on kansiossa, joka edellyttää järjestelmänvalvojan oikeuksia (esimerkiksi "
    "Ohjelmatiedostot), suorita tämä ohjelma järjestelmänvalvojana.",
    "\rSe o Larkpost estiver numa pasta que requer direitos de administrador, como Programas, execute este "
    "programa como administrador.",
    "\rSe o Larkpost estiver em uma pasta que exige direitos de administrador, como Arquivos de Programas, "
    "execute este programa como administrador.",
    "\rHvis Larkpost ligger i en mappe, der kræver administratorrettigheder, f.eks. Programmer, skal du køre "
    "dette program som administrator."}},
  {txNoRights, {
    "Nothing was installed\r\r"
    "Larkpost's folder needs administrator rights, and the installer could not be started with them.",
    "Es wurde nichts installiert\r\r"
    "Für den Larkpost-Ordner sind Administratorrechte erforderlich, und das Installationsprogramm konnte "
    "nicht mit diesen Rechten gestartet werden.",
    "Er is niets geïnstalleerd\r\r"
    "Voor de map van Larkpost zijn beheerdersrechten nodig en het installatieprogramma kon niet met die "
    "rechten worden gestart.",
    "Rien n'a été installé\r\r"
    "Le dossier de Larkpost nécessite des droits d'administrateur, et le programme d'installation n'a pas pu "
    "être démarré avec ces droits.",
    "Non è stato installato nulla\r\r"
    "La cartella di Larkpost richiede diritti di amministratore e non è stato possibile avviare il programma "
    "di installazione con tali diritti.",
    "Ingenting ble installert\r\r"
    "Mappen til Larkpost krever administratorrettigheter, og installasjonsprogrammet kunne ikke startes med "
    "disse rettighetene.",
    "No se instaló nada\r\r"
    "La carpeta de Larkpost requiere derechos de administrador y no se pudo iniciar el programa de "
    "instalación con ellos.",
    "Ingenting installerades\r\r"
    "Larkposts mapp kräver administratörsbehörighet, och installationsprogrammet kunde inte startas med den "
    "behörigheten.",
    "Mitään ei asennettu\r\r"
    "Larkpostin kansio edellyttää järjestelmänvalvojan oikeuksia, eikä asennusohjelmaa voitu käynnistää "
    "niillä.",
    "Nada foi instalado\r\r"
    "A pasta do Larkpost requer direitos de administrador e não foi possível iniciar o programa de "
    "instalação com esses direitos.",
    "Nada foi instalado\r\r"
    "A pasta do Larkpost exige direitos de administrador, e não foi possível iniciar o instalador com esses "
    "direitos.",
    "Intet blev installeret\r\r"
    "Larkposts mappe kræver administratorrettigheder, og installationsprogrammet kunne ikke startes med dem."}},

  {txUninstallConfirm, {
    "You are about to remove Larkpost Language Pack\r\r"
    "Please make sure that Larkpost is not currently running\r\r"
    "These components will be removed:",
    "Sie sind dabei, das Larkpost-Sprachpaket zu entfernen.\r\r"
    "Stellen Sie sicher, dass Larkpost nicht ausgeführt wird.\r\r"
    "Diese Komponenten werden entfernt:",
    "U staat op het punt het Larkpost-taalpakket te verwijderen.\r\r"
    "Zorg ervoor dat Larkpost niet actief is.\r\r"
    "Deze onderdelen worden verwijderd:",
    "Vous êtes sur le point de supprimer le module linguistique Larkpost.\r\r"
    "Assurez-vous que Larkpost n'est pas en cours d'exécution.\r\r"
    "Les composants suivants seront supprimés\u00a0:",
    "Si sta per rimuovere il pacchetto di lingue di Larkpost.\r\r"
    "Assicurarsi che Larkpost non sia in esecuzione.\r\r"
    "Verranno rimossi i componenti seguenti:",
    "Du er i ferd med å fjerne språkpakken for Larkpost.\r\r"
    "Kontroller at Larkpost ikke kjører.\r\r"
    "Disse komponentene blir fjernet:",
    "Está a punto de quitar el paquete de idioma de Larkpost.\r\r"
    "Asegúrese de que Larkpost no se esté ejecutando.\r\r"
    "Se quitarán estos componentes:",
    "Du håller på att ta bort språkpaketet för Larkpost.\r\r"
    "Kontrollera att Larkpost inte körs.\r\r"
    "Följande komponenter tas bort:",
    "Olet poistamassa Larkpostin kielipakettia.\r\r"
    "Varmista, että Larkpost ei ole käynnissä.\r\r"
    "Seuraavat osat poistetaan:",
    "Está prestes a remover o pacote de idioma do Larkpost.\r\r"
    "Certifique-se de que o Larkpost não está em execução.\r\r"
    "Serão removidos os seguintes componentes:",
    "Você está prestes a remover o pacote de idiomas do Larkpost.\r\r"
    "Verifique se o Larkpost não está em execução.\r\r"
    "Estes componentes serão removidos:",
    "Du er ved at fjerne sprogpakken til Larkpost.\r\r"
    "Kontrollér, at Larkpost ikke kører.\r\r"
    "Følgende komponenter fjernes:"}},
  {txUninstallProceed, {
    "\r\rPress OK if you wish to proceed",
    "\r\rKlicken Sie auf \"OK\", um fortzufahren.",
    "\r\rKlik op OK om door te gaan.",
    "\r\rCliquez sur OK pour continuer.",
    "\r\rFare clic su OK per continuare.",
    "\r\rKlikk OK for å fortsette.",
    "\r\rHaga clic en Aceptar para continuar.",
    "\r\rKlicka på OK för att fortsätta.",
    "\r\rJatka valitsemalla OK.",
    "\r\rClique em OK para continuar.",
    "\r\rClique em OK para continuar.",
    "\r\rKlik på OK for at fortsætte."}},
  {txUninstallRunning, {
    "Larkpost is currently running. Please quit the running copy to remove the language pack.",
    "Larkpost wird gerade ausgeführt. Beenden Sie Larkpost, um das Sprachpaket zu entfernen.",
    "Larkpost is actief. Sluit Larkpost af om het taalpakket te verwijderen.",
    "Larkpost est en cours d'exécution. Quittez Larkpost pour supprimer le module linguistique.",
    "Larkpost è in esecuzione. Chiudere Larkpost per rimuovere il pacchetto di lingue.",
    "Larkpost kjører. Avslutt Larkpost for å fjerne språkpakken.",
    "Larkpost se está ejecutando. Cierre Larkpost para quitar el paquete de idioma.",
    "Larkpost körs. Avsluta Larkpost för att ta bort språkpaketet.",
    "Larkpost on käynnissä. Sulje Larkpost, jotta kielipaketti voidaan poistaa.",
    "O Larkpost está em execução. Feche o Larkpost para remover o pacote de idioma.",
    "O Larkpost está em execução. Feche o Larkpost para remover o pacote de idiomas.",
    "Larkpost kører. Afslut Larkpost for at fjerne sprogpakken."}},
  {txUninstalled, {
    "Larkpost Language Pack has been removed",
    "Das Larkpost-Sprachpaket wurde entfernt",
    "Het Larkpost-taalpakket is verwijderd",
    "Le module linguistique Larkpost a été supprimé",
    "Il pacchetto di lingue di Larkpost è stato rimosso",
    "Språkpakken for Larkpost er fjernet",
    "Se ha quitado el paquete de idioma de Larkpost",
    "Språkpaketet för Larkpost har tagits bort",
    "Larkpostin kielipaketti on poistettu",
    "O pacote de idioma do Larkpost foi removido",
    "O pacote de idiomas do Larkpost foi removido",
    "Sprogpakken til Larkpost er fjernet"}},
  {txUninstallIncomplete, {
    "Larkpost Language Pack could not be removed completely\r\r"
    "These files were left as they are:",
    "Das Larkpost-Sprachpaket konnte nicht vollständig entfernt werden\r\r"
    "Diese Dateien wurden unverändert belassen:",
    "Het Larkpost-taalpakket kon niet volledig worden verwijderd\r\r"
    "Deze bestanden zijn ongewijzigd gelaten:",
    "Le module linguistique Larkpost n'a pas pu être entièrement supprimé\r\r"
    "Les fichiers suivants ont été laissés en l'état\u00a0:",
    "Non è stato possibile rimuovere completamente il pacchetto di lingue di Larkpost\r\r"
    "I file seguenti sono stati lasciati invariati:",
    "Språkpakken for Larkpost kunne ikke fjernes helt\r\r"
    "Disse filene ble ikke rørt:",
    "No se pudo quitar por completo el paquete de idioma de Larkpost\r\r"
    "Estos archivos se dejaron como estaban:",
    "Språkpaketet för Larkpost kunde inte tas bort helt\r\r"
    "Följande filer lämnades orörda:",
    "Larkpostin kielipakettia ei voitu poistaa kokonaan\r\r"
    "Nämä tiedostot jätettiin ennalleen:",
    "Não foi possível remover completamente o pacote de idioma do Larkpost\r\r"
    "Estes ficheiros foram deixados como estavam:",
    "Não foi possível remover completamente o pacote de idiomas do Larkpost\r\r"
    "Estes arquivos foram mantidos como estavam:",
    "Sprogpakken til Larkpost kunne ikke fjernes helt\r\r"
    "Disse filer blev ikke rørt:"}},
  {txChangedSince, {
    "changed since it was installed",
    "seit der Installation geändert",
    "gewijzigd sinds de installatie",
    "modifié depuis son installation",
    "modificato dopo l'installazione",
    "endret etter installasjonen",
    "modificado desde su instalación",
    "ändrad sedan installationen",
    "muutettu asennuksen jälkeen",
    "alterado desde a instalação",
    "alterado desde a instalação",
    "ændret siden installationen"}},
  {txNotRecorded, {
    "Larkpost Language Pack is not installed",
    "Das Larkpost-Sprachpaket ist nicht installiert",
    "Het Larkpost-taalpakket is niet geïnstalleerd",
    "Le module linguistique Larkpost n'est pas installé",
    "Il pacchetto di lingue di Larkpost non è installato",
    "Språkpakken for Larkpost er ikke installert",
    "El paquete de idioma de Larkpost no está instalado",
    "Språkpaketet för Larkpost är inte installerat",
    "Larkpostin kielipakettia ei ole asennettu",
    "O pacote de idioma do Larkpost não está instalado",
    "O pacote de idiomas do Larkpost não está instalado",
    "Sprogpakken til Larkpost er ikke installeret"}},
  {txDamagedRecord, {
    "The record of the installed language pack is damaged or names files outside Larkpost's folder.\r\r"
    "Nothing was removed.",
    "Die Liste der installierten Dateien des Sprachpakets ist beschädigt oder nennt Dateien außerhalb des "
    "Larkpost-Ordners.\r\r"
    "Es wurde nichts entfernt.",
    "De lijst met geïnstalleerde bestanden van het taalpakket is beschadigd of bevat bestanden buiten de map "
    "van Larkpost.\r\r"
    "Er is niets verwijderd.",
    "La liste des fichiers installés du module linguistique est endommagée ou désigne des fichiers situés "
    "hors du dossier de Larkpost.\r\r"
    "Rien n'a été supprimé.",
    "L'elenco dei file installati del pacchetto di lingue è danneggiato o indica file esterni alla cartella "
    "di Larkpost.\r\r"
    "Non è stato rimosso nulla.",
    "Listen over installerte filer for språkpakken er skadet eller inneholder filer utenfor mappen til "
    "Larkpost.\r\r"
    "Ingenting ble fjernet.",
    "La lista de archivos instalados del paquete de idioma está dañada o incluye archivos fuera de la "
    "carpeta de Larkpost.\r\r"
    "No se quitó nada.",
    "Listan över språkpaketets installerade filer är skadad eller innehåller filer utanför Larkposts "
    "mapp.\r\r"
    "Ingenting togs bort.",
    "Kielipaketin asennettujen tiedostojen luettelo on vioittunut tai sisältää tiedostoja Larkpostin kansion "
    "ulkopuolelta.\r\r"
    "Mitään ei poistettu.",
    "A lista de ficheiros instalados do pacote de idioma está danificada ou indica ficheiros fora da pasta "
    "do Larkpost.\r\r"
    "Nada foi removido.",
    "A lista de arquivos instalados do pacote de idiomas está danificada ou indica arquivos fora da pasta "
    "do Larkpost.\r\r"
    "Nada foi removido.",
    "Listen over sprogpakkens installerede filer er beskadiget eller indeholder filer uden for Larkposts "
    "mappe.\r\r"
    "Intet blev fjernet."}},
  {txUninstallNoRights, {
    "Nothing was removed\r\r"
    "Larkpost's folder needs administrator rights, and the uninstaller could not be started with them.",
    "Es wurde nichts entfernt\r\r"
    "Für den Larkpost-Ordner sind Administratorrechte erforderlich, und das Deinstallationsprogramm konnte "
    "nicht mit diesen Rechten gestartet werden.",
    "Er is niets verwijderd\r\r"
    "Voor de map van Larkpost zijn beheerdersrechten nodig en het verwijderprogramma kon niet met die "
    "rechten worden gestart.",
    "Rien n'a été supprimé\r\r"
    "Le dossier de Larkpost nécessite des droits d'administrateur, et le programme de désinstallation n'a "
    "pas pu être démarré avec ces droits.",
    "Non è stato rimosso nulla\r\r"
    "La cartella di Larkpost richiede diritti di amministratore e non è stato possibile avviare il programma "
    "di disinstallazione con tali diritti.",
    "Ingenting ble fjernet\r\r"
    "Mappen til Larkpost krever administratorrettigheter, og avinstalleringsprogrammet kunne ikke startes "
    "med disse rettighetene.",
    "No se quitó nada\r\r"
    "La carpeta de Larkpost requiere derechos de administrador y no se pudo iniciar el programa de "
    "desinstalación con ellos.",
    "Ingenting togs bort\r\r"
    "Larkposts mapp kräver administratörsbehörighet, och avinstallationsprogrammet kunde inte startas med "
    "den behörigheten.",
    "Mitään ei poistettu\r\r"
    "Larkpostin kansio edellyttää järjestelmänvalvojan oikeuksia, eikä asennuksen poisto-ohjelmaa voitu "
    "käynnistää niillä.",
    "Nada foi removido\r\r"
    "A pasta do Larkpost requer direitos de administrador e não foi possível iniciar o programa de "
    "desinstalação com esses direitos.",
    "Nada foi removido\r\r"
    "A pasta do Larkpost exige direitos de administrador, e não foi possível iniciar o desinstalador com "
    "esses direitos.",
    "Intet blev fjernet\r\r"
    "Larkposts mappe kræver administratorrettigheder, og afinstallationsprogrammet kunne ikke startes med "
    "dem."}},
  {txStillThere, {
    "still in place after the removal",
    "nach dem Entfernen noch vorhanden",
    "na het verwijderen nog aanwezig",
    "toujours présent après la suppression",
    "ancora presente dopo la rimozione",
    "finnes fortsatt etter fjerningen",
    "sigue presente tras la desinstalación",
    "finns kvar efter borttagningen",
    "yhä paikallaan poiston jälkeen",
    "ainda presente após a remoção",
    "ainda presente após a remoção",
    "findes stadig efter fjernelsen"}},
};
// clang-format on

constexpr bool RowsInOrder() {
  // Each row's Id must equal its index. If the rows of txOK (3) and txCancel (4) changed places, I
  // = 3 would meet Id 4 and the result would be false. A row given twice or left out in the middle
  // shifts those after it and is caught in the same way.
  for (std::size_t I = 0; I < std::size(Table); ++I)
    if (Table[I].Id != static_cast<TTextId>(I)) return false;
  // The loop alone would accept a table that lacks its last rows, since those present still match
  // their index. Comparing the size with TextCount closes that gap: 39 rows for 39 texts.
  return std::size(Table) == TextCount;
}
// TextIn computes a cell from the numeric value of the Id, so a row out of place would show
// another text without any error at run time. A new text therefore needs its enumerator and its
// row at the same position.
static_assert(RowsInOrder(), "a row for every text, in the order of TTextId");
// BoxText adds a component's row number to txInterfaceBox, so the check box texts must be one
// unbroken run as long as the component table. Here that is 18 - 6 + 1 = 13. Only the count is
// compared: the order inside the run has to follow ComponentTable by hand, or a box would carry
// the name of another component.
static_assert(txDanishBox - txInterfaceBox + 1 == ComponentCount, "a check box text for every component row");

// What the program holds is the table packed at compile time: every distinct text once, after
// each other in one block, and for each cell its offset there. Pointers would cost the exe eight
// bytes a cell and a relocation each.
constexpr std::size_t Length(const char* S) {
  // Counts bytes, not characters, which is what the packed block needs: "&Alemão" has seven
  // characters but gives 8, because "ã" takes two bytes in UTF-8. S must not be null. The loop is
  // written out so that it can run during compilation, where std::strlen is not guaranteed to.
  std::size_t N = 0;
  while (S[N]) ++N;
  // The closing nul is not counted; PackedSize adds one for it.
  return N;
}

// Compares the contents of two texts byte by byte. Comparing the pointers would not do, because
// the language leaves open whether two equal literals share one address. Upper and lower case, an
// "&" or a trailing blank all count as differences, so only texts that are identical to the byte
// are merged.
constexpr bool Same(const char* A, const char* B) {
  // Declared outside the loop because the position where it stops decides the result.
  std::size_t I = 0;
  // Stops at the end of A or at the first difference, whichever comes first. B needs no test of
  // its own: if it is the shorter one, its nul differs from the byte of A and ends the loop before
  // anything past it is read.
  for (; A[I] && A[I] == B[I]; ++I) {
  }
  // Equal here only if both texts ended together. For "Cancel" and "Cancelar" the loop stops at I
  // = 6, where a nul meets "a", so the result is false. For "OK" and "OK" it stops at I = 2 with a
  // nul on both sides, and the result is true.
  return A[I] == B[I];
}

// The cell that first holds the same text as Table[Id].In[Language], itself when none does.
constexpr std::size_t FirstSame(std::size_t Cell) {
  // A cell number counts through the table row by row, so dividing by LanguageCount gives the row
  // and the remainder gives the language. Cell 23 is row 1, column 11, the Danish txDirLabel. Its
  // text "&Larkpost-mappe:" already stands in Norwegian at cell 17, so 17 is returned. The search
  // goes upward from 0, which makes the result the earliest holder and never a cell that is itself
  // a repeat.
  for (std::size_t Earlier = 0; Earlier < Cell; ++Earlier)
    if (Same(Table[Earlier / LanguageCount].In[Earlier % LanguageCount],
             Table[Cell / LanguageCount].In[Cell % LanguageCount]))
      return Earlier;
  // Reached when no earlier cell matches, and for cell 0, where the loop does not run at all.
  // Callers compare the result with Cell to learn whether the text is new.
  return Cell;
}

// 39 texts in 12 languages make 468 cells. The braces turn the first factor into std::size_t, so
// the product is computed in that type as well. FirstSame looks back over all earlier cells, so
// one pass over the table makes up to 468 * 467 / 2 = 109,278 comparisons. That costs compile time
// only, but it grows with the square of the number of cells and counts toward the compiler's limit
// on constant evaluation.
constexpr std::size_t CellCount = std::size_t{TextCount} * LanguageCount;

// Adds up the bytes Pack is going to write, so that the array can be declared with exactly that
// size. Both functions must use the same rule for what is stored, a first occurrence plus its nul.
// If Pack wrote more than is counted here, it would index past Texts and the constant evaluation
// would fail.
constexpr std::size_t PackedSize() {
  std::size_t Size = 0;
  // Repeats add nothing. The row of txOK shows the effect: its twelve cells add 4 bytes for "O&K",
  // 3 for the first "OK" and 8 for "Aceptar", 15 in all, as the other nine cells find their "OK"
  // at cell 37.
  for (std::size_t Cell = 0; Cell < CellCount; ++Cell)
    if (FirstSame(Cell) == Cell) Size += Length(Table[Cell / LanguageCount].In[Cell % LanguageCount]) + 1;
  return Size;
}

// The form of the texts that TextIn reads at run time. It contains no pointer, only bytes and
// numbers relative to the start of Texts, so it needs no adjusting wherever the program is loaded.
struct TPacked {
  // The distinct texts one after another, each closed by its own nul, in the order in which their
  // first cells come in the table.
  char Texts[PackedSize()];
  // Indexed by cell, Id * LanguageCount + Language, and so in the same order as the table. Cells
  // with equal text hold equal offsets. At two bytes each, the 468 entries take 936 bytes.
  std::uint16_t Offsets[CellCount];
};
// Guards the narrowing cast in Pack. A text starts below PackedSize(), so with at most 65535 bytes
// the highest possible offset is 65534, which fits. Without this check an offset of 65536 would
// become 0 without an error, and that cell would show the first text of the table. If the texts
// outgrow the limit, Offsets and the cast need a wider type together.
static_assert(PackedSize() <= 65535, "offsets of 16 bits");

// Builds the block and its offsets in a single pass over the cells. A text seen for the first time
// is appended, and a repeat only takes over the offset of its first holder.
constexpr TPacked Pack() {
  // The braces zero both arrays. The result initializes a constexpr variable, which may not
  // contain an element without a value.
  TPacked P{};
  // The next free byte of Texts, which is also the number of bytes written so far. It moves only
  // when a text is appended.
  std::size_t At = 0;
  // The ascending order matters: a repeat reads the offset of an earlier cell, which must have
  // been filled by then.
  for (std::size_t Cell = 0; Cell < CellCount; ++Cell) {
    // At most Cell. For cell 10, the Brazilian window caption, it is 9, since the text for
    // Portugal is the same.
    const std::size_t First = FirstSame(Cell);
    // A different number means that the text is already in the block.
    if (First != Cell) {
      // One step is enough, with no chain to follow: First is the earliest holder of the text, so
      // its own offset was set by the append below and not by this line.
      P.Offsets[Cell] = P.Offsets[First];
      // Skips the append and leaves At as it is. Storing the text again would use more bytes than
      // PackedSize has counted.
      continue;
    }
    // Taken before the copy moves At, so it points to the first byte of the text. The window
    // captions begin so: English is put at 0 and takes 41 bytes and a nul, German at 42 with 44
    // bytes and a nul, the dash being three bytes of UTF-8, and Dutch at 87.
    P.Offsets[Cell] = static_cast<std::uint16_t>(At);
    // Copies byte by byte, since std::memcpy cannot be used in a constant evaluation. Characters
    // of several bytes pass through unchanged. The copy ends at the first nul, as Length does, so
    // a text cannot contain one.
    for (const char* C = Table[Cell / LanguageCount].In[Cell % LanguageCount]; *C; ++C) P.Texts[At++] = *C;
    // TextIn returns a bare pointer without a length, so this nul is the only thing that ends a
    // text. Without it "O&K" would run on into the "OK" stored right after it. It is the byte that
    // the + 1 in PackedSize makes room for.
    P.Texts[At++] = '\0';
  }
  // At is equal to PackedSize() here, as both loops took the same cells and the same lengths, so
  // no byte of Texts is left over.
  return P;
}

// As a constexpr variable it is computed by the compiler, and the program starts with the finished
// bytes. Table is read only by these compile-time functions. Code that indexed it at run time
// would bring its pointers and literals into the exe beside the packed copy, so lookups should go
// through TextIn.
constexpr TPacked Packed = Pack();

// The language that Text, BoxText and RunLanguage go by, changed only in SetRunLanguage. It starts
// with a constant, so a text asked for before any choice is made comes out in English.
TLanguage Chosen = lgEnglish;

}  // namespace

// Finds the cell as Id * LanguageCount + Language, the same numbering Pack used: txDirLabel (1) in
// Danish (11) is 1 * 12 + 11 = 23, whose offset is that of cell 17. Id must be below TextCount and
// Language below LanguageCount; neither is checked here. The pointer leads into constant data that
// lasts as long as the program, so the caller neither frees nor changes it. Equal texts share one
// address, so a pointer does not tell which Id or language it came from.
const char* TextIn(TLanguage Language, TTextId Id) {
  return Packed.Texts + Packed.Offsets[static_cast<std::size_t>(Id) * LanguageCount + Language];
}
// Looks up the chosen language anew at each call. A pointer fetched before a change of language
// keeps leading to the old text, so anything already displayed has to be fetched and set again.
const char* Text(TTextId Id) { return TextIn(Chosen, Id); }
// Ignores the chosen language. The unattended run writes its log lines with it, so they read the
// same whatever language the windows use.
const char* EnglishText(TTextId Id) { return TextIn(lgEnglish, Id); }
// Row is a component's index in ComponentTable, from 0 to ComponentCount - 1. Row 3 gives 6 + 3 =
// 9, txFrenchBox. A value outside that range would reach a neighbouring text that belongs to no
// box: -1 would give txExtracting.
const char* BoxText(int Row) { return Text(static_cast<TTextId>(txInterfaceBox + Row)); }

// Gives lgEnglish until SetRunLanguage has been called, so the result does not show whether
// English was chosen or is only the starting value.
TLanguage RunLanguage() { return Chosen; }

// Switches the texts and the message box captions together. Changing Chosen alone would leave
// boxes whose text is in the new language under captions in the old one.
void SetRunLanguage(TLanguage Language) {
  // Has to come before the captions are fetched, because Text reads it. In the other order the
  // boxes would get the captions of the previous language.
  Chosen = Language;
  // Both pointers lead into Packed and stay valid to the end of the program, so they may be kept
  // without a copy.
  SetBoxCaptions(Text(txInformation), Text(txError));
}
