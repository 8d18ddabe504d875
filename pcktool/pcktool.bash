# bash completion for pcktool: its commands and options, files and folders, and for extract the
# names of the members of the pack already given. Plain bash: it needs no bash-completion helpers.

# A word as the shell will pass it: without its quotes (also one still open) or backslashes, ~/ as
# the home folder.
_pcktool_dequote() {
  local w=$1
  case $w in
  \'*)
    w=${w#\'}
    w=${w%\'}
    ;;
  \"*)
    w=${w#\"}
    w=${w%\"}
    ;;
  *) w=$(printf '%s' "$w" | sed 's/\\\(.\)/\1/g') ;;
  esac
  [[ $w == '~/'* ]] && w=$HOME/${w:2}
  printf '%s' "$w"
}

# The names that extract would write from PACK (read from DIR when -C DIR came first), as
# `list --json` gives them; a damaged bundle is listed as well, with an error and status 1, so the
# status is not asked. Names with quotes, backslashes or bytes outside printable ASCII are
# left out: they cannot be typed back as they are shown.
_pcktool_members() {
  local pack=$1 chdir=()
  [[ -n $pack && $pack != - ]] || return 0
  [[ -z $2 ]] || chdir=(-C "$2")
  pcktool "${chdir[@]}" list --json -- "$pack" 2>/dev/null |
    LC_ALL=C sed -n '/[^ -~]/d; s/^ *{"name": "\([^"\\]*\)", "header": .*"hidden": false}.*/\1/p'
}

_pcktool() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  local i word cmd= dir= operands=() words= what=files
  COMPREPLY=()

  # What comes before the cursor: the options before the command, the command, its operands.
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if [[ -z $cmd ]]; then
      case $word in
      -C)
        i=$((i + 1))
        dir=$(_pcktool_dequote "${COMP_WORDS[i]}")
        ;;
      -*) ;;
      *) cmd=$word ;;
      esac
    else
      case $word in
      -C | -o) i=$((i + 1)) ;;
      -) operands+=(-) ;;
      -*) ;;
      *) operands+=("$(_pcktool_dequote "$word")") ;;
      esac
    fi
  done

  case $cmd in
  '')
    [[ $prev == -C ]] && what=dirs || what=words
    [[ $cur == -* ]] && words='-C -h --help --version' || words='build list check extract bundle'
    ;;
  build)
    words='-o -q --quiet -v --verbose -h --help'
    ;;
  list | check)
    words='--json -h --help'
    ;;
  extract)
    words='-C -O --to-stdout -q --quiet -v --verbose -h --help'
    [[ $prev == -C ]] && what=dirs
    # After the pack, its members.
    [[ $prev != -C && $cur != -* && ${#operands[@]} -ge 1 ]] && what=members
    ;;
  bundle)
    words='-o -h --help'
    ;;
  *)
    return 0
    ;;
  esac
  [[ $cur == -* && $what != dirs ]] && what=words

  local IFS=$'\n'
  case $what in
  words) COMPREPLY=($(compgen -W "${words// /$'\n'}" -- "$cur")) ;;
  dirs)
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -d -- "$(_pcktool_dequote "$cur")"))
    ;;
  files)
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -f -- "$(_pcktool_dequote "$cur")"))
    ;;
  members)
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -W "$(_pcktool_members "${operands[0]}" "$dir")" -- "$(_pcktool_dequote "$cur")"))
    ;;
  esac
  return 0
}
complete -F _pcktool pcktool
