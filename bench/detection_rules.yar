/*
  The rule engine's ten built-in rules in YARA's language, for timing Debian's yara against the
  engine on the same files (engine_bench). A rule matches when more than half of its
  conditions hold, as in the engine.

  What YARA cannot say the same way:
  - It does not know a scanned file's name. The name conditions read the external variables
    "filename" and "extension", which engine_bench sets once for the whole run; yara still
    evaluates them for every file.
  - It has no test for "all of the content is UTF-8", which the engine requires before text
    and API signatures count; here signatures count in any content. This gives yara no extra
    work to do.
  - Conditions that can never be observed in a file (registry keys, network connections,
    process spawning, privilege escalation) count as false, as in the engine.
*/

import "math"

rule ransomware_generic {
    meta:
        severity = "CRITICAL"
        confidence = "0.95"
    strings:
        $bitcoin = "BITCOIN"
        $wallet = "WALLET"
    condition:
        math.to_number(extension matches /^(encrypted|locked|crypto|cerber|locky|zepto)$/)
        + math.to_number(filename matches /(decrypt|restore|help|pay|bitcoin|ransom)/i)
        + math.to_number($bitcoin) + math.to_number($wallet)
        + math.to_number(filename icontains "mass_file_encryption")
        > 3
}

rule trojan_banker {
    meta:
        severity = "CRITICAL"
        confidence = "0.88"
    strings:
        $internet_open = "InternetOpen"
        $http_send = "HttpSendRequest"
    condition:
        math.to_number($internet_open) + math.to_number($http_send)
        + math.to_number(filename icontains "command_and_control")
        > 2
}

rule worm_self_replicating {
    meta:
        severity = "HIGH"
        confidence = "0.85"
    strings:
        $create_a = "CreateProcessA"
        $create_w = "CreateProcessW"
    condition:
        math.to_number(filename icontains "self_replication")
        + math.to_number($create_a) + math.to_number($create_w)
        + math.to_number(extension matches /^(exe|scr|vbs)$/)
        > 2
}

rule rootkit_kernel {
    meta:
        severity = "CRITICAL"
        confidence = "0.92"
    strings:
        $zw_set = "ZwSetInformationFile"
        $nt_load = "NtLoadDriver"
    condition:
        math.to_number($zw_set) + math.to_number($nt_load)
        + math.to_number(filesize >= 50000 and filesize <= 5000000)
        > 2
}

rule trojan_backdoor {
    meta:
        severity = "CRITICAL"
        confidence = "0.90"
    strings:
        $create_a = "CreateProcessA"
    condition:
        math.to_number(filename matches /(backdoor|remote|access|control)/i)
        + math.to_number(filename icontains "command_and_control")
        + math.to_number($create_a)
        > 2
}

rule trojan_spyware {
    meta:
        severity = "HIGH"
        confidence = "0.87"
    strings:
        $hook = "SetWindowsHookEx"
        $keys = "GetAsyncKeyState"
    condition:
        math.to_number(filename matches /(keylog|monitor|spy|screen)/i)
        + math.to_number($hook) + math.to_number($keys)
        > 2
}

rule exploit_shellcode {
    meta:
        severity = "CRITICAL"
        confidence = "0.93"
    strings:
        $virtual_alloc = "VirtualAlloc"
        $move_memory = "RtlMoveMemory"
        // "909090" in the hexadecimal text of the first 512 bytes, from an even or an odd digit
        $nops = { 90 90 90 }
        $nops_odd = { ?9 09 09 0? }
    condition:
        math.to_number(math.entropy(0, filesize) >= 7.2 and math.entropy(0, filesize) <= 8.0)
        + math.to_number($virtual_alloc)
        + math.to_number($nops in (0..509) or $nops_odd in (0..508))
        + math.to_number($move_memory)
        > 2
}

rule exploit_java {
    meta:
        severity = "HIGH"
        confidence = "0.86"
    strings:
        $class_loader = "URLClassLoader"
        $runtime_exec = "Runtime.exec()"
    condition:
        math.to_number(extension matches /^(jar|class|jad)$/)
        + math.to_number($class_loader) + math.to_number($runtime_exec)
        + math.to_number(filename icontains "arbitrary_code_execution")
        > 2
}

rule pup_adware {
    meta:
        severity = "MEDIUM"
        confidence = "0.75"
    condition:
        math.to_number(filename matches /(ad|pop|banner|advertis)/i)
        + math.to_number(filename icontains "browser_hijack")
        > 1
}

rule pup_bundleware {
    meta:
        severity = "LOW"
        confidence = "0.70"
    strings:
        $hook = "SetWindowsHookEx"
    condition:
        math.to_number(filename matches /(bundle|installer|setup)/i)
        + math.to_number($hook)
        > 1
}
