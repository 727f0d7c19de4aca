-- Initial content of a new church database. The password of INICIAL is set
-- by ovelio-admin from what the installer types.

INSERT INTO `membros` (`cod_mem`, `nomec`) VALUES (1, 'INICIAL TESTE');

INSERT INTO `users` (`cod_user`, `login`, `senha`, `perfil`, `primeiroAcesso`, `cod_mem`)
VALUES (1, 'INICIAL', '', 'PLENO', 0, 1);

INSERT INTO `config` (`codConfig`) VALUES (1);
