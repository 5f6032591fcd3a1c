/*
 * Keeps the program's user-visible texts in two layers: a constant table that pairs each resource
 * name with its English text, and a map with the text now in force for each name. The map is
 * filled from the table on first use; from then on, texts are read from it and replaced in it,
 * while the table stays as the English reference and as the source for a reset. Formatting takes a
 * copy of the current text and fills its placeholders from left to right, so stored texts keep
 * their placeholders. The map is one shared object without a lock, and even looking up a text can
 * add to it, so calls must not overlap between threads.
 */
#include "app/resource_strings.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "app/resource_format.h"

namespace nmw {

namespace {

// The array's type and size are deduced from its initializers, so a new row needs no count
// changed, but each row has to spell out TResourceString. A name may stand only once: with two
// rows of one name, the first fill of the map and EnglishResourceString would take the first row,
// while ResetResourceStrings would leave the text of the last. Names are compared byte by byte, so
// case matters. Long texts are adjacent literals that the compiler joins, so the space at a break
// has to be inside one of the pieces.
constexpr std::array kResourceStrings = {
    TResourceString{"column.columnnameerror", "Error"},
    TResourceString{"column.columnnamename", "Filename"},
    TResourceString{"column.columnnamenewname", "New Filename"},
    TResourceString{"column.columnnamepath", "Path"},
    TResourceString{"column.columnnamenewpath", "New Path"},
    TResourceString{"column.columnnamesize", "Size"},
    TResourceString{"column.columnnamecreateddate", "Created Date"},
    TResourceString{"column.columnnamenewcreateddate", "New Created Date"},
    TResourceString{"column.columnnamemodifieddate", "Modified Date"},
    TResourceString{"column.columnnamenewmodifieddate", "New Modified Date"},
    TResourceString{"column.columnnameext", "Extension"},
    TResourceString{"column.columnnameindex", "Index"},
    TResourceString{"inserttagu.nomoretagsdesc",
                    "No more tags\r\nAdd files with additional metadata"},
    TResourceString{"inserttagu.tagdescriptionincnr", "Incrementing number"},
    TResourceString{"inserttagu.tagdescriptionincnrdir", "Incrementing number per folder"},
    TResourceString{"inserttagu.tagdescriptionincalpha", "Incrementing letter"},
    TResourceString{"inserttagu.tagdescriptionname", "File name without extension"},
    TResourceString{"inserttagu.tagdescriptionext", "File extension without the dot"},
    TResourceString{"inserttagu.tagdescriptionfoldername", "Folder name"},
    TResourceString{"inserttagu.tagdescriptionnumfiles", "Total number of files in the folder"},
    TResourceString{"inserttagu.tagdescriptionnumdirs", "Total number of folders in the folder"},
    TResourceString{"inserttagu.tagdescriptionnumitems", "Total number of files in the list"},
    TResourceString{"inserttagu.tagdescriptionword", "Indexed word of the filename"},
    TResourceString{"inserttagu.tagdescriptionexiftool", "Value from ExifTool"},
    TResourceString{"inserttagu.tagdescriptionsubstr", "Substring"},
    TResourceString{"inserttagu.tagdescriptionrsubstr", "Substring - right"},
    TResourceString{"inserttagu.tagdescriptionswitch", "List of values to cycle through"},
    TResourceString{"inserttagu.tagdescriptiondelimiter", "Delimiter"},
    TResourceString{"inserttagu.tagdescriptioncsv", "From imported CSV file"},
    TResourceString{"inserttagu.tagdescriptionrand", "Random number"},
    TResourceString{"inserttagu.tagdescriptionrandstr", "Random string"},
    TResourceString{"inserttagu.tagdescriptioninchex", "Incrementing hex numbers"},
    TResourceString{"inserttagu.tagdescriptionincroman", "Incrementing roman numerals"},
    TResourceString{"inserttagu.tagdescriptiondecnr", "Decrementing number"},
    TResourceString{"inserttagu.tagdescriptiondurationhour", "Video play time (Hour)"},
    TResourceString{"inserttagu.tagdescriptiondurationmin", "Video play time (Minutes)"},
    TResourceString{"inserttagu.tagdescriptiondurationsec", "Video play time (Seconds)"},
    TResourceString{"inserttagu.tagdescriptiongpscountry", "Country where picture was taken"},
    TResourceString{"inserttagu.tagdescriptiongpscity", "City where picture was taken"},
    TResourceString{"inserttagu.tagdescriptiongpsstate", "State where picture was taken"},
    TResourceString{"inserttagu.tagdescriptiongpslat", "Latitude"},
    TResourceString{"inserttagu.tagdescriptiongpslatdeg", "Latitude degrees"},
    TResourceString{"inserttagu.tagdescriptiongpslatmin", "Latitude minutes"},
    TResourceString{"inserttagu.tagdescriptiongpslatsec", "Latitude seconds"},
    TResourceString{"inserttagu.tagdescriptiongpslatdir", "Latitude direction"},
    TResourceString{"inserttagu.tagdescriptiongpslng", "Longitude"},
    TResourceString{"inserttagu.tagdescriptiongpslngdeg", "Longitude degrees"},
    TResourceString{"inserttagu.tagdescriptiongpslngmin", "Longitude minutes"},
    TResourceString{"inserttagu.tagdescriptiongpslngsec", "Longitude seconds"},
    TResourceString{"inserttagu.tagdescriptiongpslngdir", "Longitude direction"},
    TResourceString{"inserttagu.tagdescriptiongpsalt", "Altitude"},
    TResourceString{"itemdetailsu.nofileselected", "Select a file to show details"},
    TResourceString{"loadscriptu.loadscriptdescription",
                    "This method list contains an active Script method. Only load scripts from "
                    "trusted sources."},
    TResourceString{"lang.err_100", "OK"},
    TResourceString{"lang.err_101", "Unknown error"},
    TResourceString{"lang.err_102", "is not supported in filenames"},
    TResourceString{"lang.err_104", "Filename too long"},
    TResourceString{"lang.err_105", "File already exists"},
    TResourceString{"lang.err_107", "Cannot find source file"},
    TResourceString{"lang.err_108", "Filename not specified"},
    TResourceString{"lang.err_109", "Possibility of multiple files with the same name"},
    TResourceString{"lang.err_114", "Invalid timestamp"},
    TResourceString{"lang.err_115", "Extension changed"},
    TResourceString{"lang.err_116", "Invalid tag"},
    TResourceString{"lang.err_117", "Invalid regular expression"},
    TResourceString{"lang.err_118", "Pattern not found"},
    TResourceString{"lang.err_119", "No result from geo server"},
    TResourceString{"lang.err_120", "Invalid result from geo server"},
    TResourceString{"lang.err_122", "No GPS information found"},
    TResourceString{"lang.err_123", "Folders cannot be moved or copied to a different drive"},
    TResourceString{"lang.err_124", "Invalid script"},
    TResourceString{"lang.err_125", "ExifTool error"},
    TResourceString{"lang.err_127", "Ignore on duplication"},
    TResourceString{"lang.err_128", "OK, file pair"},
    TResourceString{"lang.err_129", "OK, name override"},
    TResourceString{"lang.err_130", "OK, collision rule applied"},
    TResourceString{"lang.err_fieldwritefailed", "Field write failed"},
    TResourceString{"lang.err_fieldwriteerror", "Could not verify field write"},
    TResourceString{"lang.day_long_1", "Monday"},
    TResourceString{"lang.day_long_2", "Tuesday"},
    TResourceString{"lang.day_long_3", "Wednesday"},
    TResourceString{"lang.day_long_4", "Thursday"},
    TResourceString{"lang.day_long_5", "Friday"},
    TResourceString{"lang.day_long_6", "Saturday"},
    TResourceString{"lang.day_long_7", "Sunday"},
    TResourceString{"lang.day_short_1", "Mon"},
    TResourceString{"lang.day_short_2", "Tue"},
    TResourceString{"lang.day_short_3", "Wed"},
    TResourceString{"lang.day_short_4", "Thu"},
    TResourceString{"lang.day_short_5", "Fri"},
    TResourceString{"lang.day_short_6", "Sat"},
    TResourceString{"lang.day_short_7", "Sun"},
    TResourceString{"lang.month_01_long", "January"},
    TResourceString{"lang.month_02_long", "February"},
    TResourceString{"lang.month_03_long", "March"},
    TResourceString{"lang.month_04_long", "April"},
    TResourceString{"lang.month_05_long", "May"},
    TResourceString{"lang.month_06_long", "June"},
    TResourceString{"lang.month_07_long", "July"},
    TResourceString{"lang.month_08_long", "August"},
    TResourceString{"lang.month_09_long", "September"},
    TResourceString{"lang.month_10_long", "October"},
    TResourceString{"lang.month_11_long", "November"},
    TResourceString{"lang.month_12_long", "December"},
    TResourceString{"lang.month_01_short", "Jan"},
    TResourceString{"lang.month_02_short", "Feb"},
    TResourceString{"lang.month_03_short", "Mar"},
    TResourceString{"lang.month_04_short", "Apr"},
    TResourceString{"lang.month_05_short", "May"},
    TResourceString{"lang.month_06_short", "Jun"},
    TResourceString{"lang.month_07_short", "Jul"},
    TResourceString{"lang.month_08_short", "Aug"},
    TResourceString{"lang.month_09_short", "Sep"},
    TResourceString{"lang.month_10_short", "Oct"},
    TResourceString{"lang.month_11_short", "Nov"},
    TResourceString{"lang.month_12_short", "Dec"},
    TResourceString{"lang.nth1", "1st"},
    TResourceString{"lang.nth2", "2nd"},
    TResourceString{"lang.nth3", "3rd"},
    TResourceString{"lang.nth4", "4th"},
    TResourceString{"lang.nth5", "5th"},
    TResourceString{"lang.nth6", "6th"},
    TResourceString{"lang.nth7", "7th"},
    TResourceString{"lang.nth8", "8th"},
    TResourceString{"lang.nth9", "9th"},
    TResourceString{"lang.methodname_newname", "New Name"},
    TResourceString{"lang.methodname_newcase", "New Case"},
    TResourceString{"lang.methodname_move", "Move"},
    TResourceString{"lang.methodname_remove", "Remove"},
    TResourceString{"lang.methodname_removepattern", "Remove pattern"},
    TResourceString{"lang.methodname_renumber", "Renumber"},
    TResourceString{"lang.methodname_replace", "Replace"},
    TResourceString{"lang.methodname_add", "Add"},
    TResourceString{"lang.methodname_list", "List"},
    TResourceString{"lang.methodname_listreplace", "List replace"},
    TResourceString{"lang.methodname_swap", "Swap"},
    TResourceString{"lang.methodname_trim", "Trim"},
    TResourceString{"lang.methodname_timestamp", "Timestamp"},
    TResourceString{"lang.methodname_script", "Script"},
    TResourceString{"lang.jsconsolefiltereverything", "Everything"},
    TResourceString{"lang.jsconsolefilteritemnumber", "Item number"},
    TResourceString{"lang.jsconsolefilterfilenamematch", "Filename match"},
    TResourceString{"lang.jsconsolefilterfilenameregexmatch", "Filename match (regex)"},
    TResourceString{"lang.inputmessagedescription", "Change method description"},
    TResourceString{"lang.renamedfilecouldnotbefound", "Renamed file could not be found"},
    TResourceString{"lang.movedfilecouldnotbefound", "Moved file could not be found"},
    TResourceString{"lang.copiedfilecouldnotbefound", "Copied file could not be found"},
    TResourceString{"lang.renamedfoldercouldnotbefound", "Renamed folder could not be found"},
    TResourceString{"lang.movedfoldercouldnotbefound", "Moved folder could not be found"},
    TResourceString{"lang.copiedfoldercouldnotbefound", "Copied folder could not be found"},
    TResourceString{"lang.originalfilenotfound", "Original file not found"},
    TResourceString{"lang.originalfilestillexists", "Original file still exists"},
    TResourceString{"lang.originalfoldernotfound", "Original folder not found"},
    TResourceString{"lang.originalfolderstillexists", "Original folder still exists"},
    TResourceString{"lang.undomovefailed", "it could not be moved back (%s)"},
    TResourceString{"lang.undofoldernotcreated", "its original folder could not be created"},
    TResourceString{"lang.undotrashfailed", "the copy could not be moved to the trash (%s)"},
    TResourceString{"lang.undonotrash",
                    "no trash can take the copy (the home trash is on another drive and none "
                    "can be made on the copy's drive)"},
    TResourceString{"lang.undocopiedfolderkept", "a copied folder is not removed"},
    TResourceString{"lang.undonotthebatchsitem", "Changed or replaced since the batch: left alone"},
    TResourceString{"lang.undorecordrefused", "Not a valid record: left alone"},
    TResourceString{"lang.undorefuse_malformed", "a name is malformed"},
    TResourceString{"lang.undorefuse_nul", "a path holds a NUL byte"},
    TResourceString{"lang.undorefuse_control", "a path holds a control character"},
    TResourceString{"lang.undorefuse_notabsolute", "a path is not absolute"},
    TResourceString{"lang.undorefuse_dotdot", "a path holds a \"..\" component"},
    TResourceString{"lang.undorefuse_notatext", "a name is not a text"},
    TResourceString{"lang.undorefuse_identitynumber", "its identity is not a whole number"},
    TResourceString{"lang.undorefuse_identityincomplete", "its identity is incomplete"},
    TResourceString{"lang.undorefuse_notobject", "it is not an object"},
    TResourceString{"lang.undorefuse_refused", "it was refused"},
    TResourceString{"lang.undorefuse_blankname", "a name is blank"},
    TResourceString{"lang.undorefuse_nothandle", "its identity is not a file handle"},
    TResourceString{"lang.undorefuse_tempnotbeside", "its temporary name is not beside its target"},
    TResourceString{"lang.undorefuse_tempnotours", "its temporary name is not one the batch gives"},
    TResourceString{"lang.undoread_bom", "the byte-order mark is damaged"},
    TResourceString{"lang.undoread_nojson", "it holds no JSON value"},
    TResourceString{"lang.undoread_membername", "a member name is expected"},
    TResourceString{"lang.undoread_colon", "\":\" is expected"},
    TResourceString{"lang.undoread_morefollows", "more follows the JSON object"},
    TResourceString{"lang.undoread_endsatvalue", "the file ends where a value is expected"},
    TResourceString{"lang.undoread_valueexpected", "a value is expected"},
    TResourceString{"lang.undoread_endsinvalue", "the file ends inside a value"},
    TResourceString{"lang.undoread_notobject",
                    "The file \"%s\" holds %s where a JSON object is expected"},
    TResourceString{"lang.undoread_cannotread", "Cannot read file \"%s\""},
    TResourceString{"lang.undoread_atbyte", "Cannot read undo file \"%s\" at byte %s: %s"},
    TResourceString{"lang.undoread_bytes", "%s bytes"},
    TResourceString{"lang.undoread_longblanks", "a run of blanks is longer than %s"},
    TResourceString{"lang.undoread_separator", "\",\" or \"%s\" is expected"},
    TResourceString{"lang.undoread_longmembername", "a member name is longer than %s"},
    TResourceString{"lang.undoread_longrecord", "a record is longer than %s"},
    TResourceString{"lang.undoread_longvalue", "a value is longer than %s"},
    TResourceString{"lang.undoread_longtext", "a text is longer than %s"},
    TResourceString{"lang.undoread_cannotreadwhy", "Cannot read file \"%s\": %s"},
    TResourceString{
        "lang.undoread_toolarge",
        "File \"%s\" is larger than %s, the largest file of its kind that Namewright reads"},
    TResourceString{"lang.undoread_cannotopen", "Cannot open file \"%s\": %s"},
    TResourceString{"lang.undoread_empty", "Undo file is empty: %s"},
    TResourceString{"lang.undoread_toomanyrefused",
                    "it holds more than %s records that cannot be used"},
    TResourceString{"lang.undoread_undotype", "Unkown undotype: %s"},
    TResourceString{"lang.undoread_notregular", "Not a regular file \"%s\""},
    TResourceString{"lang.undoread_nodate", "its date is missing or damaged"},
    TResourceString{"lang.undojournal_damagedline", "the line is damaged: %s"},
    TResourceString{"lang.undojournal_toolong", "it is too long"},
    TResourceString{"lang.undojournal_cannotread", "it cannot be read: %s"},
    TResourceString{"lang.undojournal_noops",
                    "its first line is damaged and it holds no operation that can be read"},
    TResourceString{"lang.undojournal_maybecopies",
                    "its first line is damaged, and its operations may be copies or moves"},
    TResourceString{"lang.undojournal_notjournal", "it does not name an undo journal"},
    TResourceString{"lang.undojournal_undotype", "its undotype \"%s\" is unknown"},
    TResourceString{"lang.undojournal_damagedheader", "the journal's first line is damaged: %s"},
    TResourceString{"lang.undojournal_empty", "it is empty"},
    TResourceString{"lang.undojournal_cutshort",
                    "it cannot be read: it was cut short while it was read"},
    TResourceString{"lang.undojournal_noroom", "no room to recover it: %s"},
    TResourceString{"lang.undojournal_filesaway",
                    "its files are not there now: the folder \"%s\" is missing"},
    TResourceString{"lang.undojournal_earlier",
                    "The undo journal \"%s\" of an earlier batch that did not end could not be "
                    "turned into its undo file before this batch ran: %s. The undo window "
                    "recovers it once there is room in the undo folder."},
    TResourceString{"lang.undojournal_link", "it is a link, not a journal"},
    TResourceString{"lang.undojournal_cannotopen", "it cannot be opened: %s"},
    TResourceString{"lang.undojournal_notafile", "it is not a file"},
    TResourceString{"lang.undojournal_otheruser", "it belongs to another user"},
    TResourceString{"lang.undojournal_cannotcreate", "Cannot create the undo journal \"%s\": %s"},
    TResourceString{"lang.undojournal_cannotstart", "Cannot start the undo journal \"%s\": %s"},
    TResourceString{"lang.undojournal_cannotwrite", "Cannot write the undo journal \"%s\": %s"},
    TResourceString{"lang.undojournal_nofreename", "no free name for the undo file"},
    TResourceString{"lang.undoclaims_cannotwrite",
                    "Cannot note the claim of the old name in \"%s\": %s"},
    TResourceString{"lang.filewrite_cannotcreate", "Cannot create file \"%s\": %s"},
    TResourceString{"lang.filewrite_cannotwrite", "Cannot write file \"%s\": %s"},
    TResourceString{"lang.filewrite_cannotreplace", "Cannot replace file \"%s\": %s"},
    TResourceString{"lang.filewrite_notregular", "Cannot replace file \"%s\": not a regular file"},
    TResourceString{"lang.undojobinterrupted", "interrupted"},
    TResourceString{"lang.undojobunreadable", "cannot be read"},
    TResourceString{"lang.undojobwaiting", "waiting for its files"},
    TResourceString{"lang.undojobwaitingwhy",
                    "The journal of this batch waits for its files, so none of its items can be "
                    "undone yet:\n\n%s\n\n%s\n\nIt becomes the batch's undo file once they are "
                    "back."},
    TResourceString{"lang.undojobunreadablewhy",
                    "The undo file or journal of this batch cannot be read, so none of its items "
                    "can be undone here:\n\n%s\n\n%s\n\nThe file is left as it is."},
    TResourceString{"lang.msg_confirm_clearmethodlist", "Clear method list?"},
    TResourceString{"lang.msg_confirm_deleteundojob", "Delete the undo list of the batch of %s?"},
    TResourceString{"lang.msg_confirm_clearrecentmethods",
                    "Clear list of recently used method lists?"},
    TResourceString{"lang.msg_confirm_clearrows", "Remove all rows?"},
    TResourceString{"lang.msg_confirm_clearsettings", "Clear all your personal program settings?"},
    TResourceString{"lang.msg_confirm_copysettingsfolder",
                    "You have changed the settings folder.\n\nDo you want to copy your current "
                    "settings to this folder?\n\nNote: Any existing files in the folder will be "
                    "overwritten."},
    TResourceString{"lang.msg_confirm_extchanged",
                    "The extension will be changed on some files. This can in some cases make the "
                    "files unusable.\n\nDo you want to continue to rename anyway?"},
    TResourceString{"lang.msg_confirm_filescannotbemoved",
                    "Some files cannot be moved. Continue and skip files with errors?"},
    TResourceString{"lang.msg_confirm_filescannotberenamed",
                    "Some files cannot be renamed. Continue and skip files with errors?"},
    TResourceString{"lang.msg_confirm_startchangingmetadata",
                    "Start changing metadata?\n\nThis action cannot be reverted"},
    TResourceString{
        "lang.msg_confirm_importoldsettings",
        "Settings from version %s has been found.\n\nDo you want to import these settings?"},
    TResourceString{
        "lang.msg_confirm_overwritefile",
        "Overwrite file?\n\nYou are about to overwrite the file \"%s\". Do you want to continue?"},
    TResourceString{"lang.msg_confirm_populatelist",
                    "Populate the text box with the original names of the items in the list?"},
    TResourceString{"lang.msg_confirm_revertsettings",
                    "This will revert all your changes to default settings.\n\nDo you want to "
                    "continue?"},
    TResourceString{"lang.msg_confirm_renamingpossibleerrors",
                    "Errors found\n\nPossible errors has been found that makes it impossible to "
                    "rename the added files.\n\nContinue renaming?"},
    TResourceString{
        "lang.msg_error_cannotaddsomanyfiles",
        "Cannot add files. You cannot add more than %d items to the list.\n\nThe limit can be "
        "increased in the settings window, but doing so, might impact performance negatively."},
    TResourceString{"lang.msg_error_checkupdates", "Error\n\nCould not check for updates."},
    TResourceString{
        "lang.msg_error_csvtoomanyrows",
        "The file has %d rows, more than the %d items the list can take.\n\nThe limit can be "
        "increased in the settings window, but doing so, might impact performance negatively."},
    TResourceString{
        "lang.msg_error_listtoomanylines",
        "The file has %d lines, more than the %d items the list can take.\n\nThe limit can be "
        "increased in the settings window, but doing so, might impact performance negatively."},
    TResourceString{"lang.msg_error_csvtoomanyvalues",
                    "The file holds %d values, more than the %d that can be imported."},
    TResourceString{"lang.msg_error_filenotfound", "File not found"},
    TResourceString{"lang.msg_error_invalidfolder", "Error\n\nNot a valid folder."},
    TResourceString{"lang.msg_error_listisempty", "List is empty"},
    TResourceString{"lang.msg_error_maximumitemcapacity",
                    "This functionality has a maximum capacity of %d items"},
    TResourceString{"lang.msg_error_mustenablebeforeaddfolders",
                    "You must enable either \"%s\" or \"%s\""},
    TResourceString{"lang.msg_error_nomethods", "No renaming methods"},
    TResourceString{"lang.msg_error_notfounditems", "%d items were not found.\n\n%s"},
    TResourceString{"lang.msg_error_refuseditems",
                    "%d paths hold control characters and were not added.\n\n%s"},
    TResourceString{"lang.msg_error_nojournal",
                    "This batch was not run: Namewright cannot keep its undo journal in the undo "
                    "folder \"%s\", and after a crash the batch could not be undone.\n\n%s"},
    TResourceString{"lang.msg_error_journalstopped",
                    "This batch was stopped part-way: Namewright cannot write its undo journal "
                    "in the undo folder \"%s\", and after a crash the rest of the batch could "
                    "not be undone. What was renamed can be undone; the items not run keep their "
                    "names.\n\n%s"},
    TResourceString{"lang.msg_error_noundolist", "No undo list has been selected."},
    TResourceString{"lang.msg_error_renamingnofilesinlist", "No files in the list"},
    TResourceString{"lang.msg_error_undofiletoolarge",
                    "This batch was not run: its undo file could be larger than %d MiB, the "
                    "largest undo file Namewright reads, and the batch could not be undone.\n\n"
                    "Rename fewer items at a time."},
    TResourceString{"lang.msg_error_wordseparatorsinvalid",
                    "Word separator list has invalid characters"},
    TResourceString{"lang.msg_info_batchmodenotsupportedforfolders",
                    "The selected batch mode is not supported for use with folders."},
    TResourceString{"lang.msg_info_batchwritecompleted",
                    "Batch write completed.\n\n%d items processed.\n%d OK.\n%d not changed.\n%d "
                    "errors."},
    TResourceString{"lang.msg_info_colormodechange",
                    "Color mode will be changed the next time the program is restarted."},
    TResourceString{"lang.msg_info_extensionsnotsupported",
                    "These file extensions are not supported"},
    TResourceString{"lang.msg_info_fileactionresult",
                    "%d files was successfully %s.\n%d files could not be %s."},
    TResourceString{"lang.msg_info_itemsalreadyinlist", "%d of the items are already in the list"},
    TResourceString{"lang.msg_info_languagechange",
                    "Language change is applied when the program has been restarted."},
    TResourceString{"lang.msg_info_newversion",
                    "A new version of Namewright is available.\n%s -> %s\n\nWould you like to "
                    "download the new version?"},
    TResourceString{"lang.msg_info_nonewversion",
                    "There are no new version of Namewright at this time."},
    TResourceString{"lang.msg_info_pairrenamingnotrecommened",
                    "It is recommended to turn off pair renaming when using this method."},
    TResourceString{"lang.msg_info_undohasended", "Undo batch has ended with %d errors."},
    TResourceString{"lang.msg_info_undosuccess", "The batch has been successfully reverted."},
    TResourceString{"lang.msg_warn_methodsnotloaded",
                    "%d methods of the list could not be loaded."},
    TResourceString{"lang.msg_warn_toomanymethods",
                    "The list contains %d methods. Only the first %d will me loaded."},
    TResourceString{"lang.msgtitle_error", "Error"},
    TResourceString{"lang.status_testingnames", "Status: Testing names..."},
    TResourceString{"lang.txtaddfiles", "Add files"},
    TResourceString{"lang.txtaddingfiles", "Adding files..."},
    TResourceString{"lang.txtall", "All"},
    TResourceString{"lang.txtallcolumns", "All columns"},
    TResourceString{"lang.txtallfiles", "All files"},
    TResourceString{"lang.txtallitems", "All items"},
    TResourceString{"lang.txtanalyzingfiles", "Analyzing files..."},
    TResourceString{"lang.txtlookinguplocations", "Looking up place names..."},
    TResourceString{"lang.txtanywhere", "Anywhere"},
    TResourceString{"lang.txtblank", "Blank"},
    TResourceString{"lang.txtcontrolcharsinpath", "Path holds control characters"},
    TResourceString{"lang.txtbatchmoderename", "Rename"},
    TResourceString{"lang.txtbatchmodemove", "Move"},
    TResourceString{"lang.txtbatchmodecopy", "Copy"},
    TResourceString{"lang.txtcharlist", "Character list"},
    TResourceString{"lang.txtcompact", "Compact"},
    TResourceString{"lang.txtcontains", "Contains"},
    TResourceString{"lang.txtcreateddatetime", "Created date and time"},
    TResourceString{"lang.txtdescription", "Description"},
    TResourceString{"lang.txtdiacritics", "Accents and special marks"},
    TResourceString{"lang.txtend", "End"},
    TResourceString{"lang.txtendswith", "Ends with"},
    TResourceString{"lang.txtequals", "Equals"},
    TResourceString{"lang.txterrors", "Errors"},
    TResourceString{"lang.txtextension", "Extension"},
    TResourceString{"lang.txtfile", "File"},
    TResourceString{"lang.txtfilename", "Filename"},
    TResourceString{"lang.txtfilenamepattern", "Filename pattern"},
    TResourceString{"lang.txtfiles", "Files"},
    TResourceString{"lang.txtfirstletter", "First letter"},
    TResourceString{"lang.txtfirstlettereveryword", "First letter in every word"},
    TResourceString{"lang.txtfolder", "Folder"},
    TResourceString{"lang.txtfolders", "Folders"},
    TResourceString{"lang.txtgoterrors", "Got Errors"},
    TResourceString{"lang.txtimagedatetime", "Image date and time"},
    TResourceString{"lang.txtinvertedcase", "Inverted case"},
    TResourceString{"lang.txtitemnotreverted", "Could not revert item"},
    TResourceString{"lang.txtitemrevertedok", "Item reverted OK"},
    TResourceString{"lang.txtitems", "Items"},
    TResourceString{"lang.txtlengthlonger", "Length longer than"},
    TResourceString{"lang.txtlengthshorter", "Length shorter than"},
    TResourceString{"lang.txtless", "Less"},
    TResourceString{"lang.txtloadlist", "Load list"},
    TResourceString{"lang.txtlowercase", "Lower case"},
    TResourceString{"lang.txtmatches", "Matches"},
    TResourceString{"lang.txtmetadatafield", "Metadata field"},
    TResourceString{"lang.txtmetadataoff",
                    "Metadata is turned off in Settings window for this file type"},
    TResourceString{"lang.txtmethods", "Methods"},
    TResourceString{"lang.txtmodifieddatetime", "Modified date and time"},
    TResourceString{"lang.txtaccesseddatetime", "Accessed date and time"},
    TResourceString{"lang.txtabsolutedatetime", "Absolute date and time"},
    TResourceString{"lang.txtrelativedatetime", "Relative date and time"},
    TResourceString{"lang.txtmore", "More"},
    TResourceString{"lang.txtmoved", "Moved"},
    TResourceString{"lang.txtname", "Name"},
    TResourceString{"lang.txtnameandextension", "Name and extension"},
    TResourceString{"lang.txtnamecollisionrule_fail", "Fail"},
    TResourceString{"lang.txtnamecollisionrule_ignore", "Ignore"},
    TResourceString{"lang.txtnamecollisionrule_appendnumber", "Append number"},
    TResourceString{"lang.txtnamecollisionrule_appendcharacter", "Append character"},
    TResourceString{"lang.txtnamecollisionrule_appendimgsubsec", "Append image sub second"},
    TResourceString{"lang.txtnamecollisionrule_appendpattern", "Append pattern"},
    TResourceString{"lang.txtnamecollisionrule_newname", "New name"},
    TResourceString{"lang.txtnewextension", "New extension"},
    TResourceString{"lang.txtnewname", "New name"},
    TResourceString{"lang.txtnewpathandname", "New path and name"},
    TResourceString{"lang.txtnewvalue", "New value"},
    TResourceString{"lang.txtnodata", "No data"},
    TResourceString{"lang.txtnochange", "No change"},
    TResourceString{"lang.txtnomethods",
                    "No methods in use.\n\nClick the Add button to add new methods."},
    TResourceString{"lang.txtnone", "None"},
    TResourceString{"lang.txtnonwordchars", "Non-word characters"},
    TResourceString{"lang.txtnormal", "Normal"},
    TResourceString{"lang.txtnotnumbers", "Not numbers"},
    TResourceString{"lang.txtnotrunnojournal", "Not run: the undo journal could not be written"},
    TResourceString{"lang.txtnow", "Now"},
    TResourceString{"lang.txtnumbers", "Numbers"},
    TResourceString{"lang.txtok", "OK"},
    TResourceString{"lang.txtopenbatchmethod", "Open batch method"},
    TResourceString{"lang.txtsavebatchmethod", "Save batch method"},
    TResourceString{"lang.txtmethodlistfilter", "Namewright files (*.nmwr);;All files (*)"},
    TResourceString{"lang.txtoriginalvalue", "Original value"},
    TResourceString{"lang.txtoverwrite", "Overwrite"},
    TResourceString{"lang.txtparentfolderpattern", "Parent folder pattern"},
    TResourceString{"lang.txtpath", "Path"},
    TResourceString{"lang.txtpathandname", "Path and name"},
    TResourceString{"lang.txtpattern", "Pattern"},
    TResourceString{"lang.txtposition", "Position"},
    TResourceString{"lang.txtrecent", "Recent"},
    TResourceString{"lang.txtrecyclebin", "Recyle bin"},
    TResourceString{"lang.txtregularexpression", "Regular expression"},
    TResourceString{"lang.txtrenamed", "Renamed"},
    TResourceString{"lang.txtrenameditem", "Renamed item"},
    TResourceString{"lang.txtrenameditempath", "Renamed item path"},
    TResourceString{"lang.txtmoveditem", "Moved item"},
    TResourceString{"lang.txtmoveditempath", "Moved item path"},
    TResourceString{"lang.txtcopieditem", "Copied item"},
    TResourceString{"lang.txtcopieditempath", "Copied item path"},
    TResourceString{"lang.txtrenumberchangetypeabsolute", "Absolute"},
    TResourceString{"lang.txtrenumberchangetyperelative", "Relative"},
    TResourceString{"lang.txtreplace", "Replace"},
    TResourceString{"lang.txtreplacewith", "Replace with"},
    TResourceString{"lang.txtshow", "Show"},
    TResourceString{"lang.txtstart", "Start"},
    TResourceString{"lang.txtstartandend", "Start and end"},
    TResourceString{"lang.txtstartswith", "Starts with"},
    TResourceString{"lang.txtstatus", "Status"},
    TResourceString{"lang.txtsupercompact", "Super compact"},
    TResourceString{"lang.txttag", "Tag"},
    TResourceString{"lang.txttextlist", "Text list"},
    TResourceString{"lang.txttitlecase", "Title case"},
    TResourceString{"lang.txttoggle", "Toggle"},
    TResourceString{"lang.txtunchangeditems", "Unchanged items"},
    TResourceString{"lang.txtuppercase", "Upper case"},
    TResourceString{"lang.txtvalue", "Value"},
    TResourceString{"lang.txtwitherrors", "Items with errors"},
    TResourceString{"lang.txtwithouterrors", "Items without errors"},
    TResourceString{"lang.txtwordchars", "Word characters"},
    TResourceString{"lang.txtzeropadtypeauto", "Automatic"},
    TResourceString{"lang.txtzeropadtypemanual", "Manual"},
    TResourceString{"lang.txtzeropadtypeno", "No padding"},
};

// Lets the map be searched with a std::string_view directly. The lookup without a temporary
// std::string needs both halves: is_transparent here and the transparent std::equal_to<> in the
// map type below. With either one missing, find() would accept only the key type, and the calls
// that pass a view would no longer compile.
struct TNameHash
{
    using is_transparent = void;
    // Stored keys are std::string and convert to a view on the way in, so a key and a searched
    // name run through this same operator. That keeps the rule an unordered map depends on: texts
    // that compare equal must have equal hashes, or find() would look in the wrong bucket and miss
    // an entry that exists.
    std::size_t operator()(std::string_view text) const noexcept
    {
        // Hashes the characters within the view's length, not the pointer, so the name needs no
        // terminating zero and may be a piece of a longer text. Two copies of "lang.txtok" at
        // different addresses give the same value.
        return std::hash<std::string_view>{}(text);
    }
};

using TCurrentTexts = std::unordered_map<std::string, std::string, TNameHash, std::equal_to<>>;

// The one access point to the map of current texts, used by ResourceString and SetResourceString
// and, through them, by formatting and reset. It returns a reference to the same object each time,
// so a text replaced through one call is seen by the next lookup. None of the code that uses it
// erases an entry, and the references that ResourceString hands out depend on that.
TCurrentTexts& currentTexts()
{
    // A function-local static is built when control first reaches it, so a lookup made while other
    // globals are still being set up finds a filled map, whatever the order of initialization
    // between source files. The language lets just one thread run this initializer while others
    // wait, but that covers the building alone: later reads and changes of the map have no such
    // protection.
    static TCurrentTexts texts = [] {
        TCurrentTexts initial;
        // Makes room for the whole table at once, so filling does not rehash again and again as
        // the map grows. It is a matter of speed, not a limit: the map can still take further
        // entries later, as ResourceString does for a name it does not find.
        initial.reserve(kResourceStrings.size());
        // Each row is copied into strings the map owns, which is what allows a text to be replaced
        // later without touching the constant table. emplace() leaves an existing entry as it is,
        // so the first row of a name would win here. After this loop each name of the table has an
        // entry, and ResetResourceStrings relies on that.
        for (const TResourceString& entry : kResourceStrings)
            initial.emplace(entry.name, entry.english);
        return initial;
    }();
    return texts;
}

} // namespace

// Gives a view of the built-in rows in the order they are written above, without copying them. The
// array has static storage, so the span stays usable for the whole run of the program. It shows
// the English texts even after SetResourceString has replaced some of them, because replacements
// go to the map alone; for a text as the user now sees it, call ResourceString with the row's
// name.
std::span<const TResourceString> ResourceStringTable()
{
    return kResourceStrings;
}

// Looks in the constant table and not in the map, so the answer stays the same whatever
// SetResourceString has stored: "lang.txtok" gives "OK" here even while ResourceString gives
// another text for it. Unlike ResourceString, it adds nothing for an unknown name and leaves no
// trace of the call.
std::string_view EnglishResourceString(std::string_view name)
{
    // Walks the rows from the top and stops at the first equal name, so the cost grows with the
    // position of the row, and an unknown name costs a pass over the whole table. The rows are not
    // sorted by name, so a binary search could not simply take the place of this loop.
    for (const TResourceString& entry : kResourceStrings) {
        if (entry.name == name)
            return entry.english;
    }
    // An unknown name is its own answer, so the result is not empty unless the name or the English
    // text is. For example, "lang.nosuch" comes back as "lang.nosuch". The view returned here is
    // the caller's own and lasts only as long as the characters behind the argument; a name built
    // in a temporary string must not be looked up this way and the result kept.
    return name;
}

// Returns the stored string itself, not a copy. An unordered map does not move its elements when
// it grows, and no entry is erased here, so the reference stays good while other names are added.
// It does follow changes: after SetResourceString for the same name, it shows the new text. A view
// or character pointer taken from the string is weaker, since the assignment may free or overwrite
// the characters it points to, so copy the text if it must outlast a change.
const std::string& ResourceString(std::string_view name)
{
    TCurrentTexts& texts = currentTexts();
    // Searched with the view as it is, so the usual case, a known name, allocates nothing. A
    // std::string is made from the name only further down, when an entry has to be added.
    const auto found = texts.find(name);
    // A miss changes the map: the name becomes an entry whose text is the name itself, so
    // "lang.nosuch" reads as "lang.nosuch" from then on and a second lookup finds it at once. Such
    // an entry can afterwards be changed by SetResourceString, which would have ignored the name
    // before. ResetResourceStrings does not reach it, since it goes by the table, and
    // EnglishResourceString goes on treating the name as unknown.
    if (found != texts.end())
        return found->second;
    // Kept so the returned reference stays valid; only reached through a wrong name.
    return texts.emplace(std::string(name), std::string(name)).first->second;
}

// Fills placeholders strictly by position, so the arguments must come in the order in which the
// text names them: "lang.undoread_atbyte" takes the file, the byte and then the reason. A
// replacement text given to SetResourceString has to keep that order, as there is no way to number
// a placeholder. Both kinds take any text, so the caller turns numbers into text first. Other
// printf forms are not known here: "%5d" would stay as written and use up no argument.
std::string FormatResourceString(std::string_view name,
                                 std::initializer_list<std::string_view> args)
{
    // A copy, because the replacements below must not reach the stored text; otherwise the
    // placeholders would be gone at the next call. It also lets an argument be a view of another
    // current text, or even of this one, since the editing happens in a separate buffer. An
    // unknown name arrives here as the name itself, which normally has no placeholder and so comes
    // back unchanged.
    std::string text = ResourceString(name);
    // The search position moves only forward. What lies before it is finished, either plain text
    // already passed over or an argument already inserted, and it is not searched again.
    std::size_t from = 0;
    // One argument is used up per turn, and each turn fills one placeholder at most. Take
    // "lang.msg_error_notfounditems", "%d items were not found." with two line feeds and "%s", and
    // the arguments "2" and "a.txt". The first turn finds "%d" at 0, puts "2" there and sets from
    // to 1; the text is now one character shorter, so the second turn finds "%s" at 25 instead of
    // 26 and puts "a.txt" there.
    for (const std::string_view arg : args) {
        // Both kinds are searched for on each turn, from the same place, because a text may mix
        // them in either order. Searching for one kind first and the other afterwards would hand
        // the arguments out in the wrong order: in "%d items were not found." followed by "%s",
        // the "%s" would get the number.
        const std::size_t s = text.find("%s", from);
        const std::size_t d = text.find("%d", from);
        // find() gives npos when there is nothing to find, and npos is the largest std::size_t, so
        // the smaller of the two is the nearest placeholder without a separate test for a missing
        // kind. With "%d" at 0 and no "%s", the result is 0; it is npos only when neither kind is
        // left.
        const std::size_t at = std::min(s, d);
        // No placeholder is left, so the remaining arguments are dropped without an error.
        // "lang.undojournal_empty", whose text is "it is empty", comes back unchanged whatever
        // arguments are given. The test has to come before the replacement, because replace()
        // throws std::out_of_range for a position past the end of the text.
        if (at == std::string::npos)
            break;
        // The 2 is the length of "%s" and of "%d" alike, so it would have to change if a
        // placeholder of another length were added. An empty argument simply removes the
        // placeholder.
        text.replace(at, 2, arg);
        // Goes on behind the inserted argument, so a "%s" or "%d" inside it, as a file name may
        // well hold, is kept as plain text and does not take the next argument. With the text "%s
        // bytes" and the argument "4096", at is 0 and from becomes 4, the place of the space. The
        // argument's own length counts here, not the 2 characters it replaced; after an empty
        // argument from equals at, and a placeholder that directly follows is still found.
        from = at + arg.size();
    }
    // The result belongs to the caller. Unlike the reference from ResourceString, it does not
    // change when the text is replaced later, so a message that must follow a change of texts has
    // to be formatted again.
    return text;
}

// Puts the English text back for each name of the table. SetResourceString changes just the name
// it is given, so texts set earlier stay in force until they are set again or reset. Calling this
// before a new set of texts is applied makes the names that the new set lacks read in English,
// instead of keeping what the previous set had for them.
void ResetResourceStrings()
{
    // Goes through SetResourceString and assigns in place, rather than clearing and refilling the
    // map, so references that ResourceString has already returned stay valid and show the English
    // text afterwards. Each name is found, because the map was filled from this same table and
    // loses no entries. Entries added for unknown names are left alone.
    for (const TResourceString& entry : kResourceStrings)
        SetResourceString(entry.name, std::string(entry.english));
}

// Replaces the current text of one name; the table is not touched, so the English text can be had
// back at any time. The text is stored as it comes: an empty one is kept as empty and does not
// fall back to English, and its placeholders are not compared with those of the English text.
// Since text is taken by value, a caller that is done with its string can move it in and save a
// copy.
void SetResourceString(std::string_view name, std::string text)
{
    TCurrentTexts& texts = currentTexts();
    // find() and not operator[], so that a name the map does not have is passed over in silence
    // and adds no entry. A caller that has to know whether a name exists can compare it with the
    // rows of ResourceStringTable, as nothing is reported back from here.
    const auto found = texts.find(name);
    // Assigns to the string that is already in the map instead of exchanging the entry, and this
    // is what keeps references from ResourceString valid across a change of text.
    if (found != texts.end())
        found->second = std::move(text);
}

} // namespace nmw
