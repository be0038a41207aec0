#!/usr/bin/env bash
# The storage and the shared services stay apart from the windows: no file of src/data or
# src/shared outside their ui/ folders includes a widget, print or multimedia header, and the
# command-line tool loads none of those libraries (a backup from cron must not need them).
set -u
src=$1 cli=$2
fail=0
widgets='#include <(QtWidgets/|QtPrintSupport/|QtMultimedia/)?Q(Widget|Application|Dialog|MessageBox|MainWindow|Label|PushButton|ToolButton|TableView|TableWidget|TreeWidget|ListWidget|AbstractItemView|AbstractButton|Layout|HBoxLayout|VBoxLayout|GridLayout|FormLayout|ComboBox|LineEdit|SpinBox|CheckBox|RadioButton|GroupBox|TabWidget|TextBrowser|TextEdit|PlainTextEdit|Menu|MenuBar|Action|Frame|Splitter|HeaderView|Style|FileDialog|InputDialog|ProgressDialog|ProgressBar|ScrollArea|StatusBar|Shortcut|DateEdit|Slider|Printer|PrintDialog|SoundEffect|MediaDevices|AudioDevice)>'
for dir in data shared; do
  hits=$(grep -nE "$widgets" "$src/$dir"/*.h "$src/$dir"/*.cpp 2>/dev/null)
  if [ -n "$hits" ]; then
    echo "FAIL: src/$dir outside ui/ includes a widget header:"; echo "$hits"; fail=1
  fi
done
libs=$(ldd "$cli" | grep -E 'libQt6(Widgets|Multimedia|PrintSupport)')
if [ -n "$libs" ]; then
  echo "FAIL: velm-cli loads:"; echo "$libs"; fail=1
fi
[ $fail = 0 ] && echo "OK: storage and shared services without widgets, velm-cli without Widgets/Multimedia"
exit $fail
