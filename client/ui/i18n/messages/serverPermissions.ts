import { family, type Pair } from "../entries";

function permission(label: Pair, description: Pair): Record<string, Pair> {
  return { label, description };
}

/** Names and descriptions of the server and channel permissions. */
export const serverPermissions = family({
  "serverPermissions.administrator.": permission(
    ["Administrator", "Yönetici"],
    ["Grants every permission and bypasses channel rules. Give it with care.", "Tüm izinleri verir ve kanal kurallarını aşar. Dikkatli ver."],
  ),
  "serverPermissions.manageServerSettings.": permission(
    ["Manage server settings", "Sunucu ayarlarını yönet"],
    ["Change the server's name, icon, background and vanity code.", "Sunucunun adını, simgesini, arka planını ve özel davet kodunu değiştirir."],
  ),
  "serverPermissions.createInvites.": permission(
    ["Create invites", "Davet oluştur"],
    ["Create invite links that bring new people to the server.", "Sunucuya yeni kişiler getiren davet bağlantıları oluşturur."],
  ),
  "serverPermissions.manageInvites.": permission(
    ["Manage invites", "Davetleri yönet"],
    ["See and delete all invites, and create permanent ones.", "Tüm davetleri görür, siler ve kalıcı davet oluşturur."],
  ),
  "serverPermissions.createChannels.": permission(
    ["Create channels", "Kanal oluştur"],
    ["Add new channels and categories.", "Yeni kanallar ve kategoriler ekler."],
  ),
  "serverPermissions.editChannels.": permission(
    ["Edit channels", "Kanalları düzenle"],
    ["Rename channels, change their topic, slow mode and permission rules.", "Kanalların adını, konusunu, yavaş modunu ve izin kurallarını değiştirir."],
  ),
  "serverPermissions.deleteChannels.": permission(
    ["Delete channels", "Kanalları sil"],
    ["Remove channels and categories.", "Kanalları ve kategorileri kaldırır."],
  ),
  "serverPermissions.manageChannelOrder.": permission(
    ["Manage channel order", "Kanal sırasını yönet"],
    ["Drag channels and categories into a new order.", "Kanalları ve kategorileri sürükleyerek yeniden sıralar."],
  ),
  "serverPermissions.manageRoles.": permission(
    ["Manage roles", "Rolleri yönet"],
    ["Create and edit roles below their own, and give them to members.", "Kendi rolünün altındaki rolleri oluşturur, düzenler ve üyelere verir."],
  ),
  "serverPermissions.kickMembers.": permission(
    ["Kick members", "Üyeleri çıkar"],
    ["Remove members from the server. They can rejoin with an invite.", "Üyeleri sunucudan çıkarır. Bir davetle geri katılabilirler."],
  ),
  "serverPermissions.muteMembers.": permission(
    ["Mute members", "Üyeleri sustur"],
    ["Mute members in voice channels across the server.", "Üyeleri sunucunun tüm ses kanallarında susturur."],
  ),
  "serverPermissions.moveMembers.": permission(
    ["Move members", "Üyeleri taşı"],
    ["Move members between voice channels.", "Üyeleri ses kanalları arasında taşır."],
  ),
  "serverPermissions.manageMessages.": permission(
    ["Manage messages", "Mesajları yönet"],
    ["Delete and pin other members' messages; slow mode does not apply.", "Diğer üyelerin mesajlarını siler ve sabitler; yavaş mod uygulanmaz."],
  ),
  "serverPermissions.addReactions.": permission(
    ["Add reactions", "Tepki ekle"],
    ["React to messages with emoji.", "Mesajlara emojiyle tepki verir."],
  ),
  "serverPermissions.manageReactions.": permission(
    ["Manage reactions", "Tepkileri yönet"],
    ["Remove other members' reactions from messages.", "Diğer üyelerin tepkilerini mesajlardan kaldırır."],
  ),
  "serverPermissions.manageCustomEmoji.": permission(
    ["Manage custom emoji", "Özel emojileri yönet"],
    ["Upload, rename and delete the server's own emoji.", "Sunucunun özel emojilerini yükler, yeniden adlandırır ve siler."],
  ),
  "serverPermissions.useExternalEmoji.": permission(
    ["Use external emoji", "Harici emoji kullan"],
    ["Use custom emoji from other servers.", "Diğer sunucuların özel emojilerini kullanır."],
  ),
  "serverPermissions.banMembers.": permission(
    ["Ban members", "Üyeleri yasakla"],
    ["Ban members so they cannot rejoin, and lift bans.", "Üyeleri geri katılamayacak şekilde yasaklar ve yasakları kaldırır."],
  ),
  "serverPermissions.timeoutMembers.": permission(
    ["Time out members", "Üyelere zaman aşımı uygula"],
    ["Stop members from writing and speaking for a while.", "Üyelerin bir süre yazmasını ve konuşmasını engeller."],
  ),
  "serverPermissions.viewChannel.": permission(
    ["View channel", "Kanalı görüntüle"],
    ["See the channel in the list and open it.", "Kanalı listede görür ve açar."],
  ),
  "serverPermissions.sendMessages.": permission(
    ["Send messages", "Mesaj gönder"],
    ["Write messages in text channels.", "Metin kanallarına mesaj yazar."],
  ),
  "serverPermissions.readMessageHistory.": permission(
    ["Read message history", "Mesaj geçmişini oku"],
    ["Read messages sent before joining the channel.", "Kanala katılmadan önce gönderilen mesajları okur."],
  ),
  "serverPermissions.connect.": permission(
    ["Connect", "Bağlan"],
    ["Join voice channels.", "Ses kanallarına katılır."],
  ),
  "serverPermissions.speak.": permission(
    ["Speak", "Konuş"],
    ["Talk in voice channels.", "Ses kanallarında konuşur."],
  ),
  "serverPermissions.stream.": permission(
    ["Stream", "Yayın yap"],
    ["Share the screen or camera in voice channels.", "Ses kanallarında ekranını veya kamerasını paylaşır."],
  ),
  "serverPermissions.mentionEveryone.": permission(
    ["Mention everyone", "Herkesten bahset"],
    ["Use @everyone and @here to notify the whole channel.", "Tüm kanala bildirim için @everyone ve @here kullanır."],
  ),
});
