# bash completion for hollowmere: the modes and the application's options.

_hollowmere() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    case $prev in
        --snapshot-windows)
            mapfile -t COMPREPLY < <(compgen -d -- "$cur")
            return
            ;;
        --auto-close-match | --close-matching | --auto-close-probe | --observe-nc)
            # free text or seconds
            return
            ;;
    esac
    local options="--request-accessibility --daemon --daemon-dismiss --daemon-self-check
        --auto-close-match --close-matching --auto-close-probe --observe-nc --self-check
        --send-test-notifications --dismiss-now --help --version
        --appearance-dark --open-settings --snapshot-windows"
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
}
complete -F _hollowmere hollowmere
