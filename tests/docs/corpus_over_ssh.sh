#!/usr/bin/env bash
# The README's recipe across machines, run as its users run it: GNU parallel hands a
# folder of documents to two hosts over ssh, and the joined table must be the one a single
# local run writes. The hosts are network namespaces of this machine, each with Debian's
# sshd on an address of its own, and the recipe runs in a third one, so that no packet
# leaves the namespaces the test makes; a key is made for the run. The command is the
# README's, with only --ssh 'ssh -F FILE' added, FILE naming the two hosts.
#   corpus_over_ssh.sh PROGRAM EXAMPLES_DIR SCRATCH_DIR
# Exits with 77, skipped, saying why, where the namespaces or the servers cannot be made.
# The namespaces and the servers go on every way out.
set -euo pipefail
program=$(realpath "$1") examples=$2 scratch=$3
here=$(cd "$(dirname "$0")" && pwd)
readme=$here/../../README.md

skip() {
  echo "skipped: $*"
  exit 77
}
fail() {
  echo "$*" >&2
  exit 1
}

[[ $(id -u) == 0 ]] || skip "network namespaces need root"
for tool in ip parallel ssh ssh-keygen perl; do
  command -v "$tool" >/dev/null || skip "no $tool"
done
sshd=/usr/sbin/sshd
[[ -x $sshd ]] || skip "no $sshd (Debian's openssh-server)"

# the recipe: the README's sh block that runs parallel over ssh
recipe=$(awk '/^```sh$/ { on = 1; block = ""; next }
  on && /^```$/ { on = 0; if (block ~ /--sshlogin/) print block; next }
  on { block = block $0 "\n" }' "$readme")
[[ -n $recipe ]] || fail "the README has no recipe with parallel --sshlogin"

rm -rf "$scratch"
mkdir -p "$scratch/home" "$scratch/work/corpus/more"
scratch=$(realpath "$scratch")

# The namespaces of this run, named after its process, and the servers started in them.
client=xmllex-$$-client
hosts=(xmllex-$$-host1 xmllex-$$-host2)
servers=()
made=()
cleanup() {
  local pid ns
  for pid in "${servers[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  for ns in "${made[@]}"; do
    ip netns delete "$ns" 2>/dev/null || true
  done
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
# the namespaces of a run that was killed before it could delete them
for ns in $(ip netns list 2>/dev/null | grep -oE '^xmllex-[0-9]+-(client|host[12])' || true); do
  pid=${ns#xmllex-}
  pid=${pid%%-*}
  kill -0 "$pid" 2>/dev/null || ip netns delete "$ns" 2>/dev/null || true
done

for ns in "$client" "${hosts[@]}"; do
  ip netns add "$ns" 2>/dev/null || skip "cannot make a network namespace (ip netns add)"
  made+=("$ns")
  ip -n "$ns" link set lo up
done
# host k is 10.231.0.(4k+2), the client's end of its link 10.231.0.(4k+1), each pair a /30
addresses=()
for k in 0 1; do
  ip -n "$client" link add "to-host$((k + 1))" type veth peer name uplink netns "${hosts[k]}"
  ip -n "$client" addr add "10.231.0.$((4 * k + 1))/30" dev "to-host$((k + 1))"
  ip -n "$client" link set "to-host$((k + 1))" up
  ip -n "${hosts[k]}" addr add "10.231.0.$((4 * k + 2))/30" dev uplink
  ip -n "${hosts[k]}" link set uplink up
  addresses+=("10.231.0.$((4 * k + 2))")
done

# the run's keys, and what each side knows of the other
ssh-keygen -q -t ed25519 -N '' -C xmllex-test -f "$scratch/client_key"
cp "$scratch/client_key.pub" "$scratch/authorized_keys"
: >"$scratch/known_hosts"
config=$scratch/ssh_config
: >"$config"
# sshd refuses to start without its privilege separation folder, which its service makes
mkdir -p /run/sshd
for k in 0 1; do
  name=host$((k + 1))
  ssh-keygen -q -t ed25519 -N '' -C "$name" -f "$scratch/${name}_key"
  echo "$name,${addresses[k]} $(cut -d' ' -f1,2 "$scratch/${name}_key.pub")" >>"$scratch/known_hosts"
  cat >"$scratch/sshd_$name" <<EOF
ListenAddress ${addresses[k]}:22
HostKey $scratch/${name}_key
PidFile none
AuthorizedKeysFile $scratch/authorized_keys
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
SetEnv PATH=$(dirname "$program"):/usr/local/bin:/usr/bin:/bin
LogLevel INFO
EOF
  # the server ends within the test's time even if the test is killed before it ends it
  ip netns exec "${hosts[k]}" timeout 50 "$sshd" -D -f "$scratch/sshd_$name" \
    -E "$scratch/sshd_$name.log" &
  servers+=($!)
  cat >>"$config" <<EOF
Host $name
  HostName ${addresses[k]}
EOF
done
cat >>"$config" <<EOF
Host *
  User root
  IdentityFile $scratch/client_key
  IdentitiesOnly yes
  UserKnownHostsFile $scratch/known_hosts
  StrictHostKeyChecking yes
  BatchMode yes
  ConnectTimeout 5
  LogLevel ERROR
EOF

# in the client's namespace, a command with the program on the PATH and a home of its own
in_client() {
  (cd "$scratch/work" && HOME=$scratch/home PATH=$(dirname "$program"):$PATH \
    timeout 30 ip netns exec "$client" bash -c "$1")
}
for name in host1 host2; do
  for ((tries = 0; ; tries++)); do
    in_client "ssh -F '$config' $name true" 2>/dev/null && break
    ((tries < 50)) || fail "sshd on $name does not answer: $(cat "$scratch/sshd_$name.log")"
    sleep 0.1
  done
done

# the corpus: the examples and variations of them, enough for batches on every host
for k in $(seq 1 40); do
  sed "s/Ann/Ann $k/" "$examples/notes.xml" >"$scratch/work/corpus/notes-$k.xml"
  sed "s/44.95/$k.95/" "$examples/test.xml" >"$scratch/work/corpus/more/test-$k.xml"
done

# the logins so far are the waits' own
declare -A logins
for name in host1 host2; do
  logins[$name]=$(grep -c 'Accepted publickey' "$scratch/sshd_$name.log" || true)
done

ssh_option="--ssh 'ssh -F $config' "
command=${recipe/parallel /"parallel $ssh_option"}
echo "running:"
echo "$command"
in_client "$command" || fail "the recipe fails"
(cd "$scratch/work" && find corpus -name '*.xml' -print0 |
  xargs -0 -r "$program" --format=tsv -H --no-header >local.tsv)
[[ -s $scratch/work/local.tsv ]] || fail "the local run listed nothing"
cmp "$scratch/work/local.tsv" "$scratch/work/corpus.tsv" ||
  fail "the table made over ssh is not the one a local run makes"
for name in host1 host2; do
  (($(grep -c 'Accepted publickey' "$scratch/sshd_$name.log") > logins[$name])) ||
    fail "$name ran no batch: $(cat "$scratch/sshd_$name.log")"
done
echo "the recipe over ssh on two hosts lists the corpus as one local run does"
