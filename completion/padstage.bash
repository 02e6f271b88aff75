# bash completion for padstage, padstage-render, padstage-kit and padstage-pic. The options are
# read from the program's own --help, so they cannot drift from it; the files offered for an
# option or an operand are those of its kind (songs, band layouts, outputs, soundfonts, ...).

# The options that a help text (on standard input) lists in its table, one a line ("--output="
# takes a value).
_padstage_options() {
    grep -E '^ +-' | grep -oE '(^|[ ,])--?[A-Za-z0-9][A-Za-z0-9-]*=?' | sed 's/^[ ,]*//'
}

# Adds to COMPREPLY the folders and the files with one of the endings (any case) that begin
# with $cur; with no ending given, every file.
_padstage_files() {
    local file ending
    compopt -o filenames 2>/dev/null
    while IFS= read -r file; do
        if [[ -d $file || $# -eq 0 ]]; then
            COMPREPLY+=("$file")
            continue
        fi
        for ending in "$@"; do
            if [[ ${file,,} == *."$ending" ]]; then
                COMPREPLY+=("$file")
                break
            fi
        done
    done < <(compgen -f -- "$cur")
}

_padstage_folders() {
    compopt -o filenames 2>/dev/null
    mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(compgen -d -- "$cur")
}

_padstage_words() {
    mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(compgen -W "$*" -- "$cur")
}

# What a value of the option is, for each program: files by their endings, folders or words.
_padstage_value() {
    local program=$1 option=$2
    case $program:$option in
        padstage-render:-o | padstage-render:--output)
            _padstage_files mp4 mkv webm wav flac ogg opus png ;;
        padstage-render:--soundfont) _padstage_files sf2 sf3 ;;
        padstage-render:--aspect) _padstage_words 4:3 1:1 ;;
        padstage-render:--trace | padstage-kit:--trace) _padstage_files ;;
        padstage-kit:--record) _padstage_files mid midi ;;
        padstage-pic:-b | padstage-pic:--band) _padstage_files txt ;;
        padstage-pic:-i | padstage-pic:--image-dir | padstage-pic:-o | padstage-pic:--output-dir)
            _padstage_folders ;;
        padstage-pic:-f | padstage-pic:--format) _padstage_words rix pbm ;;
        *) ;;  # a number, a time, a name: nothing to offer
    esac
}

# The operands: a song, then a band layout; padstage-kit takes only the layout, padstage-pic
# images (or with --to-png, pictures).
_padstage_operand() {
    local program=$1 before=$2
    case $program in
        padstage-kit) _padstage_files stg ;;
        padstage-pic)
            if [[ " ${COMP_WORDS[*]} " == *" --to-png "* || " ${COMP_WORDS[*]} " == *" -t "* ]]; then
                _padstage_files rix lbm pbm iff
            else
                _padstage_files png
            fi ;;
        *) if ((before == 0)); then _padstage_files mid midi; else _padstage_files stg; fi ;;
    esac
}

# True when the word is an option that takes its value as the next word ("--output FILE",
# "-o FILE"), as the help's options say.
_padstage_wants_value() {
    local word=$1 options=$2 help=$3
    [[ $word == --?* ]] && grep -qxF -- "$word=" <<<"$options" && return 0
    [[ $word == -? ]] && grep -qE -- "^ +$word, --[A-Za-z0-9-]+=" <<<"$help"
}

_padstage() {
    local program=${1##*/} cur=${COMP_WORDS[COMP_CWORD]} option="" help options
    local prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()
    help=$("$1" --help 2>/dev/null)
    options=$(_padstage_options <<<"$help")
    # --option=VALUE arrives as three words: the option, "=" and the value.
    if [[ $cur == = ]]; then
        option=$prev
        cur=""
    elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then
        option=${COMP_WORDS[COMP_CWORD - 2]}
    elif _padstage_wants_value "$prev" "$options" "$help"; then
        option=$prev
    fi
    if [[ -n $option ]]; then
        _padstage_value "$program" "$option"
        return
    fi
    if [[ $cur == -* ]]; then
        _padstage_words "$options"
        [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
        return
    fi
    # The operands before this one: words that are neither options nor their values.
    local i word before=0
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        [[ $word == -* || $word == = || ${COMP_WORDS[i - 1]} == = ]] && continue
        [[ ${COMP_WORDS[i + 1]} == = ]] && continue
        _padstage_wants_value "${COMP_WORDS[i - 1]}" "$options" "$help" && continue
        before=$((before + 1))
    done
    _padstage_operand "$program" "$before"
}

complete -F _padstage padstage padstage-render padstage-kit padstage-pic
