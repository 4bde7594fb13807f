# The ticket desk at a counter login, for a clerk's ~/.profile to source:
#   [ -r /usr/share/taquilla/profile.sh ] && . /usr/share/taquilla/profile.sh
# Only an interactive login on a terminal becomes the desk, in the station's folder; a command
# given to the login (su - ana -c CMD, ssh ana@host CMD) runs as it is, and once the package is
# removed the login is an ordinary one.
case $- in
*i*)
    if [ -t 0 ] && [ -t 1 ] && [ -d /var/lib/taquilla ] &&
        [ -x /usr/bin/taquilla ]; then
        # What the desk makes in the folder every other clerk of the group must be able to save.
        umask 007
        exec /usr/bin/taquilla -C /var/lib/taquilla
    fi
    ;;
esac
